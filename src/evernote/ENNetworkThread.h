#pragma once
// The Evernote client's own network thread, "QuilloEvernoteNetworking": a network thread like the
// shared one, with its own event loop and access manager, so that note-service connections and
// their credentials stay apart from those of the other services.

class QObject;
class QThread;

namespace net {
class NetworkRequestThread;
}

class ENNetworkThread {
public:
    static inline const char* const ThreadName = "QuilloEvernoteNetworking";

    // Started on first use; stopped when the application object goes away.
    static net::NetworkRequestThread& thread();
    static QThread* networkRequestThread();
    // An object living on the thread, to give connections their thread affinity.
    static QObject* context();
};
