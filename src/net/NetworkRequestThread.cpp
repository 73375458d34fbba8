/*
 * Keeps a process-wide registry of named network threads, each created and started on its first
 * lookup and kept for the life of the process. A thread's run builds a context object and a
 * network access manager on its own stack and publishes them. It then releases a semaphore that
 * the creator waits on, and enters its event loop. perform queues blocks onto that context so they
 * run on the thread. If an application object exists when the registry is first made, a post
 * routine quits and joins every thread at shutdown.
 */
#include "net/NetworkRequestThread.h"

#include "net/ReplyAuthenticator.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace net {

namespace {
// Guards the registry in both named and stopAll.
QMutex threadsLock;
// Created lazily under the lock and never freed; maps each name to its thread.
QHash<QString, NetworkRequestThread*>* threads = nullptr;
} // namespace

NetworkRequestThread::NetworkRequestThread(const QString& name)
{
    setObjectName(name);
}

NetworkRequestThread& NetworkRequestThread::shared()
{
    // A function-local static: named runs only on the first call, and every later call returns the
    // same thread.
    static NetworkRequestThread& thread = named(QStringLiteral("QuilloNetworking"));
    return thread;
}

NetworkRequestThread& NetworkRequestThread::named(const QString& name)
{
    QMutexLocker lock(&threadsLock);
    if (!threads) {
        threads = new QHash<QString, NetworkRequestThread*>;
        // Registered only once, together with the registry, and only if an application object
        // already exists at that first lookup.
        if (QCoreApplication::instance())
            qAddPostRoutine(&NetworkRequestThread::stopAll);
    }
    // For an unknown name, operator[] inserts a null entry, which the next step fills.
    NetworkRequestThread*& thread = (*threads)[name];
    if (!thread) {
        thread = new NetworkRequestThread(name);
        thread->start();
        // Blocks until run has set m_context and m_manager, so the returned thread is ready for
        // perform and manager. The lock is still held, so other lookups wait as well.
        thread->m_ready.acquire();
    }
    return *thread;
}

NetworkRequestThread* NetworkRequestThread::current()
{
    // Null when the caller runs on any other thread, such as the main thread.
    return dynamic_cast<NetworkRequestThread*>(QThread::currentThread());
}

void NetworkRequestThread::stopAll()
{
    QMutexLocker lock(&threadsLock);
    // Each thread in turn leaves its event loop, and the caller blocks until that thread's run has
    // returned.
    for (NetworkRequestThread* thread : std::as_const(*threads)) {
        thread->quit();
        thread->wait();
    }
}

void NetworkRequestThread::run()
{
    // Both objects live on run's stack, so they belong to this thread and are destroyed when the
    // event loop ends.
    QObject context;
    QNetworkAccessManager manager;
    // Credentials are asked of the one the reply names (its connection).
    QObject::connect(&manager, &QNetworkAccessManager::authenticationRequired, &context,
                     [](QNetworkReply* reply, QAuthenticator* authenticator) {
                         // A reply with no answerer registered for it gets no credentials.
                         if (ReplyAuthenticator* answerer = ReplyAuthenticator::forReply(reply))
                             answerer->authenticationRequired(authenticator);
                     });
    // Set before the release so that the creator waiting in named sees both pointers.
    m_context = &context;
    m_manager = &manager;
    m_ready.release();
    exec();
    // Cleared after exec returns, so perform drops any blocks that arrive once the loop has ended.
    m_manager = nullptr;
    m_context = nullptr;
}

void NetworkRequestThread::perform(std::function<void()> block)
{
    if (!m_context)
        return;   // the application is going away
    // A queued invocation runs the block in the event loop of the context's thread; blocks posted
    // from one thread run in the order posted.
    QMetaObject::invokeMethod(m_context, std::move(block), Qt::QueuedConnection);
}

} // namespace net
