#pragma once
// Opens web pages in the user's default browser. Tests replace the handler, so that nothing
// leaves the program while they run.

#include <QUrl>

#include <functional>

class WebPageOpener {
public:
    using Handler = std::function<bool(const QUrl&)>;

    static WebPageOpener& shared();

    // True when the page was handed to the browser.
    bool openURL(const QUrl& url);

    // An empty handler restores the desktop's own.
    void setHandler(Handler handler);

private:
    WebPageOpener() = default;
    Handler m_handler;
};
