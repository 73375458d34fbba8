// glib's headers name struct fields "signals", which Qt defines as a keyword: they come first.
#include <libsecret/secret.h>

#include "net/keychain/KXKeychain.h"

#include "platform/Localization.h"

#include <QDateTime>
#include <QStringDecoder>

#include <memory>

namespace {

// Items are found by these two attributes (and the schema's name, which the store adds).
const SecretSchema* passwordSchema()
{
    // Built once, on first call, and handed to every libsecret call, so each store, lookup and
    // clear matches items under the same schema name and the same two attributes. The entry with a
    // null name ends the attribute list; the trailing zeros fill the struct's reserved fields.
    static const SecretSchema schema = {
        "org.quillo.Password",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// Lets a unique_ptr own a GError that a GIO or libsecret call filled in, so each early return
// frees it; a null pointer is never passed to the deleter.
struct GErrorDeleter {
    void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPointer = std::unique_ptr<GError, GErrorDeleter>;

// Drops the reference that g_bus_get_sync hands back with the session connection.
struct GObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// Owns the replies of the D-Bus calls and the children taken out of them, each of which holds a
// reference the caller must drop.
struct GVariantDeleter {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPointer = std::unique_ptr<GVariant, GVariantDeleter>;

// The Secret Service's bus name and object path. The direct SearchItems and GetAll calls below
// talk to them without going through libsecret's search.
const char* const secretsBusName = "org.freedesktop.secrets";
const char* const secretsServicePath = "/org/freedesktop/secrets";

struct GHashTableDeleter {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};

// The attribute table of a query; the texts stay alive with the object.
class Query {
public:
    // The UTF-8 copies are members so that the table's value pointers, which point into them, stay
    // valid as long as the Query. The keys are string literals, so the table is made without free
    // functions.
    Query(const QString& service, const QString& account)
        : m_service(service.toUtf8()), m_account(account.toUtf8()),
          m_table(g_hash_table_new(g_str_hash, g_str_equal))
    {
        // A null QString leaves the attribute out, so any value of it matches; an empty, non-null
        // string is still inserted and matches only an empty attribute.
        if (!service.isNull())
            g_hash_table_insert(m_table.get(), const_cast<char*>("service"), m_service.data());
        if (!account.isNull())
            g_hash_table_insert(m_table.get(), const_cast<char*>("account"), m_account.data());
    }
    // The table stays owned by the Query and is only lent to a libsecret call made during the
    // Query's life.
    GHashTable* table() const { return m_table.get(); }

private:
    QByteArray m_service;
    QByteArray m_account;
    std::unique_ptr<GHashTable, GHashTableDeleter> m_table;
};

// Each known code gets a fixed localized text; KXKeychainErrorFailed and any code without a case
// get the general refusal text.
QString descriptionForCode(qint64 code)
{
    switch (code) {
    case KXKeychainErrorMissingArgument: return platform::localized("A service name and an account name are needed.");
    case KXKeychainErrorItemNotFound: return platform::localized("The item could not be found in the keyring.");
    case KXKeychainErrorUnavailable:
        return platform::localized("The keyring is not available: no Secret Service answers on the session bus.");
    case KXKeychainErrorLocked: return platform::localized("The keyring is locked.");
    case KXKeychainErrorCancelled: return platform::localized("The keyring request was cancelled.");
    case KXKeychainErrorNoKeyring: return platform::localized("The desktop has no keyring to keep the item in.");
    default: return platform::localized("The keyring refused the request.");
    }
}

// With a null error pointer the caller still sees the failure through its return value, only
// without details. The reason, when given, is the store's own message, kept apart from the fixed
// description.
void fill(platform::Error* error, qint64 code, const QString& reason = {})
{
    if (!error)
        return;
    QVariantMap info;
    info.insert(platform::LocalizedDescriptionKey, descriptionForCode(code));
    if (!reason.isEmpty())
        info.insert(platform::LocalizedFailureReasonKey, reason);
    *error = platform::Error(KXKeychainErrorDomain, code, info);
}

// An object that the service named a moment ago is gone: an item deleted meanwhile, or the
// keyring that the default alias names. The service's objects answer a missing path as an
// unknown method.
bool isMissingObject(const GError* e)
{
    return g_error_matches(e, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT) ||
           g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
           g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT);
}

// The code of a failed call; a missing object counts as missingObjectCode.
qint64 codeForGError(const GError* e, qint64 missingObjectCode)
{
    // Tested first, because SECRET_ERROR_NO_SUCH_OBJECT would otherwise fall into the SECRET_ERROR
    // branch and become KXKeychainErrorFailed.
    if (isMissingObject(e))
        return missingObjectCode;
    // Within the library's own domain only a locked collection is told apart; every other code of
    // it counts as a refusal.
    if (e->domain == SECRET_ERROR)
        return e->code == SECRET_ERROR_IS_LOCKED ? KXKeychainErrorLocked : KXKeychainErrorFailed;
    if (e->domain == G_IO_ERROR) {
        if (e->code == G_IO_ERROR_CANCELLED)
            return KXKeychainErrorCancelled;
        // A remote error without a mapping: the service answered, and refused.
        if (e->code == G_IO_ERROR_DBUS_ERROR)
            return KXKeychainErrorFailed;
        // Connecting to the bus failed: no socket, refused, no way to start a bus.
        return KXKeychainErrorUnavailable;
    }
    // For example, G_DBUS_ERROR_NAME_HAS_NO_OWNER, when nothing on the bus owns the service's
    // name, maps to KXKeychainErrorUnavailable, while G_DBUS_ERROR_ACCESS_DENIED falls to the
    // default and becomes KXKeychainErrorFailed.
    if (e->domain == G_DBUS_ERROR) {
        switch (e->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_DISCONNECTED:
        case G_DBUS_ERROR_NO_REPLY:
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT:
        case G_DBUS_ERROR_NO_NETWORK:
        case G_DBUS_ERROR_BAD_ADDRESS:
        case G_DBUS_ERROR_FILE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_FORK_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
        case G_DBUS_ERROR_SPAWN_CONFIG_INVALID:
        case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
        case G_DBUS_ERROR_SPAWN_FILE_INVALID:
        case G_DBUS_ERROR_SPAWN_NO_MEMORY:
            // No bus, or no Secret Service on it.
            return KXKeychainErrorUnavailable;
        default:
            return KXKeychainErrorFailed;
        }
    }
    // An error of any other domain counts as a refusal.
    return KXKeychainErrorFailed;
}

// The GError's message is read without a check, so the pointer it holds must be set. By default a
// vanished object reads as no such item; storeSecret passes KXKeychainErrorNoKeyring, since there
// the object it aimed at is the default collection.
void fillFromGError(platform::Error* error, const GErrorPointer& e, qint64 missingObjectCode = KXKeychainErrorItemNotFound)
{
    fill(error, codeForGError(e.get(), missingObjectCode), QString::fromUtf8(e->message));
}

bool storeSecret(const QByteArray& bytes, const char* contentType, const QString& service, const QString& account,
                 platform::Error* error)
{
    SecretValue* value = secret_value_new(bytes.constData(), bytes.size(), contentType);
    // The label is what keyring managers show. For service "mail" and account "ann" it reads "mail
    // (ann)".
    const QByteArray label = QStringLiteral("%1 (%2)").arg(service, account).toUtf8();
    const Query query(service, account);
    GError* raw = nullptr;
    // The store replaces an item with the same attributes in place, so a refused store leaves the
    // secret stored before.
    const gboolean stored = secret_password_storev_binary_sync(passwordSchema(), query.table(), SECRET_COLLECTION_DEFAULT,
                                                               label.constData(), value, nullptr, &raw);
    // Released before the result is examined, so neither return path keeps the value.
    secret_value_unref(value);
    GErrorPointer e(raw);
    // A false result with no GError is still a failure and becomes the general refusal code. With
    // a GError, a missing object means that the default collection does not exist, hence
    // KXKeychainErrorNoKeyring.
    if (!stored) {
        if (e)
            fillFromGError(error, e, KXKeychainErrorNoKeyring);
        else
            fill(error, KXKeychainErrorFailed);
        return false;
    }
    return true;
}

// Whether the store holds a locked item of the service and account. A lookup of a locked item
// whose unlock prompt cannot be shown (no display, dismissed) ends without a value and without
// an error, as if there were no item: this tells the two apart.
bool lockedItemExists(const QString& service, const QString& account)
{
    GError* raw = nullptr;
    // Any failure to reach the bus or to search answers false, so the caller then reports no such
    // item; the errors here are dropped, not reported.
    std::unique_ptr<GDBusConnection, GObjectDeleter> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    GErrorPointer busError(raw);
    if (!bus)
        return false;
    const QByteArray serviceName = service.toUtf8();
    const QByteArray accountName = account.toUtf8();
    GVariantBuilder attributes;
    g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
    // The schema name goes under xdg:schema next to the two schema attributes, so the search finds
    // the same items that a lookup by this service and account matches.
    g_variant_builder_add(&attributes, "{ss}", "xdg:schema", passwordSchema()->name);
    g_variant_builder_add(&attributes, "{ss}", "service", serviceName.constData());
    g_variant_builder_add(&attributes, "{ss}", "account", accountName.constData());
    raw = nullptr;
    // SearchItems answers with two lists of object paths, unlocked items first and locked ones
    // second. The search needs no unlock, so it can answer where the lookup could not.
    const VariantPointer found(g_dbus_connection_call_sync(
        bus.get(), secretsBusName, secretsServicePath, "org.freedesktop.Secret.Service", "SearchItems",
        g_variant_new("(a{ss})", &attributes), G_VARIANT_TYPE("(aoao)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw));
    GErrorPointer searchError(raw);
    if (!found)
        return false;
    // Only the second, locked list counts: one or more paths in it mean that the item exists but
    // stayed locked.
    const VariantPointer locked(g_variant_get_child_value(found.get(), 1));
    return g_variant_n_children(locked.get()) > 0;
}

} // namespace

std::optional<QList<QVariantMap>> KXKeychain::allAccounts(platform::Error* error)
{
    // A null QString adds no service attribute to the search, so every item of the schema matches.
    return accountsForService(QString(), error);
}

std::optional<QList<QVariantMap>> KXKeychain::accountsForService(const QString& service, platform::Error* error)
{
    // Listed with the service's own calls rather than a library search, which fails as a whole
    // when one of the items it found is deleted (by another program) before it was read: such an
    // item is simply left out here.
    (void)SECRET_ERROR;   // registers the service's error names, so that they map to SECRET_ERROR
    GError* raw = nullptr;
    std::unique_ptr<GDBusConnection, GObjectDeleter> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    if (!bus) {
        // Unlike lockedItemExists, a failure to reach the bus is reported here, mapped through
        // codeForGError.
        fillFromGError(error, GErrorPointer(raw));
        return std::nullopt;
    }
    const QByteArray serviceName = service.toUtf8();
    GVariantBuilder attributes;
    g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&attributes, "{ss}", "xdg:schema", passwordSchema()->name);
    // An empty but non-null service is still added and then matches only items stored with an
    // empty service name.
    if (!service.isNull())
        g_variant_builder_add(&attributes, "{ss}", "service", serviceName.constData());
    raw = nullptr;
    const VariantPointer found(g_dbus_connection_call_sync(
        bus.get(), secretsBusName, secretsServicePath, "org.freedesktop.Secret.Service", "SearchItems",
        g_variant_new("(a{ss})", &attributes), G_VARIANT_TYPE("(aoao)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw));
    if (!found) {
        fillFromGError(error, GErrorPointer(raw));
        return std::nullopt;
    }
    QList<QByteArray> paths;
    // Both lists are gathered before any item is read, so locked items are listed alongside
    // unlocked ones.
    for (int list = 0; list < 2; ++list) {   // the unlocked items, then the locked ones
        const VariantPointer array(g_variant_get_child_value(found.get(), list));
        GVariantIter iter;
        g_variant_iter_init(&iter, array.get());
        const gchar* path = nullptr;
        // "&o" borrows the path from the array variant, so it is copied into a QByteArray before
        // that array is released at the end of the pass.
        while (g_variant_iter_next(&iter, "&o", &path))
            paths.append(QByteArray(path));
    }

    QList<QVariantMap> accounts;
    for (const QByteArray& path : paths) {
        raw = nullptr;
        // Each item's properties come from its own GetAll call on its path, so a listing makes one
        // round trip per item.
        const VariantPointer properties(g_dbus_connection_call_sync(
            bus.get(), secretsBusName, path.constData(), "org.freedesktop.DBus.Properties", "GetAll",
            g_variant_new("(s)", "org.freedesktop.Secret.Item"), G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, &raw));
        // An item deleted since the search is skipped. Any other failure ends the whole listing
        // with an error and discards the items already read.
        if (!properties) {
            GErrorPointer e(raw);
            if (isMissingObject(e.get()))
                continue;
            fillFromGError(error, e);
            return std::nullopt;
        }
        const VariantPointer values(g_variant_get_child_value(properties.get(), 0));
        QVariantMap map;
        // Each key is added only when present with the expected type, so a map can lack any of
        // them. Service and account come from the item's own attribute table, not from the search.
        if (const VariantPointer itemAttributes{g_variant_lookup_value(values.get(), "Attributes", G_VARIANT_TYPE("a{ss}"))}) {
            const gchar* text = nullptr;
            if (g_variant_lookup(itemAttributes.get(), "service", "&s", &text))
                map.insert(KXKeychainServiceKey, QString::fromUtf8(text));
            if (g_variant_lookup(itemAttributes.get(), "account", "&s", &text))
                map.insert(KXKeychainAccountKey, QString::fromUtf8(text));
        }
        const gchar* label = nullptr;
        if (g_variant_lookup(values.get(), "Label", "&s", &label))
            map.insert(KXKeychainLabelKey, QString::fromUtf8(label));
        guint64 seconds = 0;
        // Created and Modified are unsigned seconds since the epoch; a value of 60 becomes one
        // minute past it.
        if (g_variant_lookup(values.get(), "Created", "t", &seconds))
            map.insert(KXKeychainCreationDateKey, QDateTime::fromSecsSinceEpoch(qint64(seconds)));
        if (g_variant_lookup(values.get(), "Modified", "t", &seconds))
            map.insert(KXKeychainModificationDateKey, QDateTime::fromSecsSinceEpoch(qint64(seconds)));
        accounts.append(map);
    }
    // An empty result is reported as no item instead of returned, so a successful listing always
    // holds at least one map. This also covers a search whose every item was deleted before it
    // could be read.
    if (accounts.isEmpty()) {
        fill(error, KXKeychainErrorItemNotFound);
        return std::nullopt;
    }
    return accounts;
}

std::optional<QByteArray> KXKeychain::passwordDataForService(const QString& service, const QString& account,
                                                             platform::Error* error)
{
    // The test is for null, not empty: an empty service or account is a real attribute value and
    // goes to the store.
    if (service.isNull() || account.isNull()) {
        fill(error, KXKeychainErrorMissingArgument);
        return std::nullopt;
    }
    const Query query(service, account);
    GError* raw = nullptr;
    SecretValue* value = secret_password_lookupv_binary_sync(passwordSchema(), query.table(), nullptr, &raw);
    GErrorPointer e(raw);
    if (e) {
        fillFromGError(error, e);
        return std::nullopt;
    }
    // No GError and no value is ambiguous: either no item matches, or a locked item's unlock
    // prompt could not be shown. The direct search decides which code to report.
    if (!value) {
        fill(error, lockedItemExists(service, account) ? KXKeychainErrorLocked : KXKeychainErrorItemNotFound);
        return std::nullopt;
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    // QByteArray copies the bytes, so the value can be released next. A zero length gives an empty
    // array, returned as a stored empty secret.
    QByteArray data(bytes, qsizetype(length));
    secret_value_unref(value);
    return data;
}

std::optional<QString> KXKeychain::passwordForService(const QString& service, const QString& account,
                                                      platform::Error* error)
{
    const std::optional<QByteArray> data = passwordDataForService(service, account, error);
    // An empty secret returns nothing and leaves the error untouched; only the failure paths of
    // the data lookup fill it.
    if (!data || data->isEmpty())
        return std::nullopt;
    // The decoder replaces malformed bytes but records that it did, and the check below turns that
    // into nothing, again without filling the error.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(*data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool KXKeychain::deletePasswordForService(const QString& service, const QString& account, platform::Error* error)
{
    if (service.isNull() || account.isNull()) {
        fill(error, KXKeychainErrorMissingArgument);
        return false;
    }
    const Query query(service, account);
    GError* raw = nullptr;
    // Clearing removes every item that matches the table. Both attributes are set here, so only
    // this service and account match; false without a GError means that nothing was removed.
    const gboolean deleted = secret_password_clearv_sync(passwordSchema(), query.table(), nullptr, &raw);
    GErrorPointer e(raw);
    if (e) {
        fillFromGError(error, e);
        return false;
    }
    // As with the lookup, nothing removed and no error is ambiguous between no item and a locked
    // one, so the search decides.
    if (!deleted) {
        fill(error, lockedItemExists(service, account) ? KXKeychainErrorLocked : KXKeychainErrorItemNotFound);
        return false;
    }
    return true;
}

bool KXKeychain::setPassword(const QString& password, const QString& service, const QString& account,
                             platform::Error* error)
{
    // Empty strings pass. Only null ones are refused, before the store is asked.
    if (password.isNull() || service.isNull() || account.isNull()) {
        fill(error, KXKeychainErrorMissingArgument);
        return false;
    }
    // Stored as UTF-8 bytes under a text content type, the form that passwordForService decodes
    // back.
    return storeSecret(password.toUtf8(), "text/plain", service, account, error);
}

bool KXKeychain::setPasswordData(const std::optional<QByteArray>& data, const QString& service, const QString& account,
                                 platform::Error* error)
{
    // An empty optional is the missing argument; an empty array inside it is stored as an empty
    // secret, marked as raw bytes.
    if (!data || service.isNull() || account.isNull()) {
        fill(error, KXKeychainErrorMissingArgument);
        return false;
    }
    return storeSecret(*data, "application/octet-stream", service, account, error);
}
