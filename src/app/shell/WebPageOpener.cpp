/*
 * Opens a valid URL through the replaceable handler, or through the desktop's opener when none is
 * set; one shared instance serves all callers.
 */
#include "app/shell/WebPageOpener.h"

#include "platform/ChildEnvironment.h"

WebPageOpener& WebPageOpener::shared()
{
    static WebPageOpener opener;
    return opener;
}

bool WebPageOpener::openURL(const QUrl& url)
{
    if (!url.isValid())
        return false;
    if (m_handler)
        return m_handler(url);
    return platform::openWithDesktop(url);
}

void WebPageOpener::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}
