#pragma once
// Every file a document's page loads from disk (a picture, a style sheet, a font) comes through
// here, never through the web engine's own file loader, which would wait for ever on a named
// pipe named like a picture and so keep the page from finishing. Requests for local files are
// turned, before they are made, into requests of the app's own scheme, which a handler answers
// with the picture reader's rules: only a regular file within the picture size cap, read on a
// worker thread, and an answer within a time limit. Anything else fails to load like a missing
// picture, and the page goes on.

#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <chrono>

class QWebEngineProfile;

class PageFileResources : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    // The scheme's name; registered with the web engine before the application starts.
    static const QByteArray scheme;

    // The request of the app's scheme that stands for a local file URL, and back; an empty URL
    // for anything that is not one.
    static QUrl resourceURLForFileURL(const QUrl& fileURL);
    static QUrl fileURLForResourceURL(const QUrl& resourceURL);

    // Installs the handler on the profile the document pages use (once per profile).
    static void installOn(QWebEngineProfile* profile);

    // A read that has not answered by then (a file on a stalled network mount) fails.
    static void setTimeLimit(std::chrono::milliseconds limit);
    static std::chrono::milliseconds timeLimit();

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    explicit PageFileResources(QObject* parent);
};
