#pragma once
// Unlocks the desktop's default keyring with its password, as the login of a session does, with
// no prompt: through the keyring daemon's own interface for that, over a plain secret session on
// the same connection. For tests of what happens once a locked keyring is unlocked.

// glib's headers name struct fields "signals", which Qt may have defined as a keyword already.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <QByteArray>
#include <QString>

#include <memory>

namespace testsupport {

inline bool unlockDefaultKeyring(const QByteArray& password, QString* why = nullptr)
{
    GError* raw = nullptr;
    const auto fail = [&] {
        if (why)
            *why = raw ? QString::fromUtf8(raw->message) : QStringLiteral("no answer");
        g_clear_error(&raw);
        return false;
    };
    std::unique_ptr<GDBusConnection, decltype(&g_object_unref)> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw),
                                                                     &g_object_unref);
    if (!bus)
        return fail();
    const auto call = [&](const char* interface, const char* method, GVariant* arguments, const char* reply) {
        return std::unique_ptr<GVariant, decltype(&g_variant_unref)>(
            g_dbus_connection_call_sync(bus.get(), "org.freedesktop.secrets", "/org/freedesktop/secrets", interface,
                                        method, arguments, G_VARIANT_TYPE(reply), G_DBUS_CALL_FLAGS_NONE, 10000,
                                        nullptr, &raw),
            &g_variant_unref);
    };
    const auto session = call("org.freedesktop.Secret.Service", "OpenSession",
                              g_variant_new("(sv)", "plain", g_variant_new_string("")), "(vo)");
    if (!session)
        return fail();
    const auto alias = call("org.freedesktop.Secret.Service", "ReadAlias", g_variant_new("(s)", "default"), "(o)");
    if (!alias)
        return fail();
    const gchar* sessionPath = nullptr;
    g_variant_get_child(session.get(), 1, "&o", &sessionPath);
    const gchar* collection = nullptr;
    g_variant_get_child(alias.get(), 0, "&o", &collection);
    GVariant* secret = g_variant_new(
        "(o@ay@ays)", sessionPath, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.constData(), gsize(password.size()), 1), "text/plain");
    const auto unlocked = call("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
                               g_variant_new("(o@(oayays))", collection, secret), "()");
    if (!unlocked)
        return fail();
    return true;
}

} // namespace testsupport
