#pragma once
// The one network thread, named "QuilloNetworking": it runs its own event loop and owns the one
// network access manager on which every connection of the process runs.

#include <QSemaphore>
#include <QThread>

#include <functional>

class QNetworkAccessManager;

namespace net {

class NetworkRequestThread : public QThread {
public:
    // Started on first use; stopped when the application object goes away.
    static NetworkRequestThread& shared();

    // Runs the block later on the network thread, in the order asked, without waiting.
    void perform(std::function<void()> block);
    // Only to be used on the network thread.
    QNetworkAccessManager* manager() const { return m_manager; }

protected:
    void run() override;

private:
    NetworkRequestThread();
    static void stop();

    QObject* m_context = nullptr;
    QNetworkAccessManager* m_manager = nullptr;
    QSemaphore m_ready;
};

} // namespace net
