#include "net/NetworkRequestThread.h"

#include "net/Connection.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace net {

NetworkRequestThread::NetworkRequestThread()
{
    setObjectName(QStringLiteral("QuilloNetworking"));
}

NetworkRequestThread& NetworkRequestThread::shared()
{
    static NetworkRequestThread* thread = [] {
        auto* t = new NetworkRequestThread;
        t->start();
        t->m_ready.acquire();
        if (QCoreApplication::instance())
            qAddPostRoutine(&NetworkRequestThread::stop);
        return t;
    }();
    return *thread;
}

void NetworkRequestThread::stop()
{
    NetworkRequestThread& t = shared();
    t.quit();
    t.wait();
}

void NetworkRequestThread::run()
{
    QObject context;
    QNetworkAccessManager manager;
    // Credentials are asked of the connection whose reply needs them.
    QObject::connect(&manager, &QNetworkAccessManager::authenticationRequired, &context,
                     [](QNetworkReply* reply, QAuthenticator* authenticator) {
                         if (auto* connection = Connection::forReply(reply))
                             connection->authenticationRequired(authenticator);
                     });
    m_context = &context;
    m_manager = &manager;
    m_ready.release();
    exec();
    m_manager = nullptr;
    m_context = nullptr;
}

void NetworkRequestThread::perform(std::function<void()> block)
{
    if (!m_context)
        return;   // the application is going away
    QMetaObject::invokeMethod(m_context, std::move(block), Qt::QueuedConnection);
}

} // namespace net
