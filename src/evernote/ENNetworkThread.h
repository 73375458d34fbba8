#pragma once
// The Evernote client's own network thread, "QuilloEvernoteNetworking": it runs its own event loop
// for the life of the application and owns the one QNetworkAccessManager that every Evernote
// connection uses.

#include <functional>

class QNetworkAccessManager;
class QObject;
class QThread;

class ENNetworkThread {
public:
    static inline const char* const ThreadName = "QuilloEvernoteNetworking";

    // Started on first use; stopped when the application object goes away.
    static QThread* networkRequestThread();
    // An object living on the thread, to give connections their thread affinity.
    static QObject* context();
    // Runs the work later on the network thread with its access manager; never waits.
    static void perform(std::function<void(QNetworkAccessManager&)> work);
};
