#pragma once
// An address for the user's browser that must stand on no command line: every account on the
// machine can read the command lines of every process (/proc), and a sign-in address carries the
// sign-in's secrets. The address goes into a small page in a folder only the user can read (in
// the runtime folder), which forwards the browser to it; the desktop's opener gets the page's path
// only. The page is removed when its owner drops it, or after lifetimeMilliseconds at the latest.
// Main thread.

#include <QString>
#include <QUrl>

#include <memory>

class QTimer;

namespace platform {

class PrivateBrowserPage {
public:
    static constexpr int lifetimeMilliseconds = 5 * 60 * 1000;

    // Writes the page and hands it to the desktop's opener. Null when no private folder could be
    // had (nothing is written then, and nothing is opened) or when the opener could not be started.
    static std::unique_ptr<PrivateBrowserPage> open(const QUrl& address);
    // The private folder the pages are written in, made when needed; empty when the runtime folder
    // is missing or not the user's alone.
    static QString privateFolder();

    ~PrivateBrowserPage();
    PrivateBrowserPage(const PrivateBrowserPage&) = delete;
    PrivateBrowserPage& operator=(const PrivateBrowserPage&) = delete;

    QString filePath() const { return m_path; }

private:
    explicit PrivateBrowserPage(QString path);

    QString m_path;
    std::unique_ptr<QTimer> m_expiry;
};

} // namespace platform
