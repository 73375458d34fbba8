#pragma once
// Opens web pages in the user's default browser. Tests replace the handler, so that nothing
// leaves the program while they run.

#include "platform/PrivateBrowserPage.h"

#include <QUrl>

#include <functional>
#include <memory>

class WebPageOpener {
public:
    using Handler = std::function<bool(const QUrl&)>;

    static WebPageOpener& shared();

    // True when the page was handed to the browser.
    bool openURL(const QUrl& url);
    // The same for an address that carries secrets and so must stand on no command line: it
    // reaches the browser through a private page (see platform::PrivateBrowserPage), which *page
    // (never null) keeps until it is dropped. False, with nothing opened, when no private page
    // can be made or the opener could not be started.
    bool openURLPrivately(const QUrl& url, std::unique_ptr<platform::PrivateBrowserPage>* page);

    // An empty handler restores the desktop's own.
    void setHandler(Handler handler);

private:
    WebPageOpener() = default;
    Handler m_handler;
};
