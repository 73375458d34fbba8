#include "evernote/ENNetworkThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QThread>

namespace {

class Worker : public QObject {
public:
    QNetworkAccessManager& manager()
    {
        // Made on first use so that it is created on, and belongs to, the network thread.
        if (!m_manager) {
            m_manager = new QNetworkAccessManager(this);
            m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
            m_manager->setAutoDeleteReplies(false);
        }
        return *m_manager;
    }

private:
    QNetworkAccessManager* m_manager = nullptr;
};

struct NetworkThread {
    QThread* thread = nullptr;
    Worker* worker = nullptr;
};

QMutex startLock;
NetworkThread* running = nullptr;

void stopNetworkThread()
{
    NetworkThread* t = nullptr;
    {
        QMutexLocker lock(&startLock);
        t = running;
        running = nullptr;
    }
    if (!t)
        return;
    QMetaObject::invokeMethod(t->worker, [worker = t->worker]() {
        delete worker;
        QThread::currentThread()->quit();
    }, Qt::QueuedConnection);
    t->thread->wait(5000);
    delete t->thread;
    delete t;
}

NetworkThread& networkThread()
{
    QMutexLocker lock(&startLock);
    if (!running) {
        running = new NetworkThread;
        running->thread = new QThread;
        running->thread->setObjectName(QString::fromLatin1(ENNetworkThread::ThreadName));
        running->worker = new Worker;
        running->worker->moveToThread(running->thread);
        running->thread->start();
        qAddPostRoutine(stopNetworkThread);
    }
    return *running;
}

} // namespace

QThread* ENNetworkThread::networkRequestThread()
{
    return networkThread().thread;
}

QObject* ENNetworkThread::context()
{
    return networkThread().worker;
}

void ENNetworkThread::perform(std::function<void(QNetworkAccessManager&)> work)
{
    Worker* worker = networkThread().worker;
    QMetaObject::invokeMethod(worker, [worker, work = std::move(work)]() { work(worker->manager()); },
                              Qt::QueuedConnection);
}
