// glib's headers name struct fields "signals", which Qt defines as a keyword: they come first.
#include <gio/gio.h>

#include "publishing-ui/common/DesktopBrowser.h"

namespace DesktopBrowser {

std::optional<QString> defaultApplicationNameForScheme(const QString& scheme)
{
    if (scheme.isEmpty())
        return std::nullopt;
    GAppInfo* info = g_app_info_get_default_for_uri_scheme(scheme.toUtf8().constData());
    if (!info)
        return std::nullopt;
    const char* name = g_app_info_get_display_name(info);
    std::optional<QString> result;
    if (name && *name)
        result = QString::fromUtf8(name);
    g_object_unref(info);
    return result;
}

} // namespace DesktopBrowser
