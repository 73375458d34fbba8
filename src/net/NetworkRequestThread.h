#pragma once
// A network thread: it runs its own event loop and owns the one network access manager on which
// its connections run. Every operation of the process uses the shared thread, "QuilloNetworking",
// unless its class keeps its connections on a thread of its own.

#include <QSemaphore>
#include <QThread>

#include <functional>

class QNetworkAccessManager;

namespace net {

class NetworkRequestThread : public QThread {
public:
    // Started on first use; stopped when the application object goes away.
    static NetworkRequestThread& shared();
    // The thread of that name, started on first use; one per name for the life of the process.
    static NetworkRequestThread& named(const QString& name);
    // The network thread the caller runs on, or null.
    static NetworkRequestThread* current();

    // Runs the block later on the network thread, in the order asked, without waiting.
    void perform(std::function<void()> block);
    // Only to be used on the network thread.
    QNetworkAccessManager* manager() const { return m_manager; }
    // An object living on the network thread, for connections that need its affinity.
    QObject* context() const { return m_context; }

protected:
    void run() override;

private:
    explicit NetworkRequestThread(const QString& name);
    static void stopAll();

    QObject* m_context = nullptr;
    QNetworkAccessManager* m_manager = nullptr;
    QSemaphore m_ready;
};

} // namespace net
