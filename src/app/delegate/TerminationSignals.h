#pragma once
// The requests to end the application that arrive as Unix signals (SIGTERM from the session or
// a service manager, SIGHUP when the terminal goes, SIGINT from the keyboard) are handed to the
// main thread's event loop as calls, so that quitting always runs the application's own review
// of unsaved documents. A file-size limit reached while saving becomes a write error, never the
// end of the process.

#include <QObject>

#include <functional>

class QSocketNotifier;

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; the request runs on the main thread with the signal's number.
    // One instance at a time; the handlers are put back when it goes.
    explicit TerminationSignals(std::function<void(int signal)> request, QObject* parent = nullptr);
    ~TerminationSignals() override;

    static const int handledSignals[3];

private:
    void readPending();

    std::function<void(int)> m_request;
    QSocketNotifier* m_notifier = nullptr;
};
