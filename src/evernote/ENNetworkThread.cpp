/*
 * Static accessors that all resolve to the one network-request thread registered under ThreadName,
 * looked up on every call.
 */
#include "evernote/ENNetworkThread.h"

#include "net/NetworkRequestThread.h"

net::NetworkRequestThread& ENNetworkThread::thread()
{
    return net::NetworkRequestThread::named(QString::fromLatin1(ThreadName));
}

QThread* ENNetworkThread::networkRequestThread()
{
    return &thread();
}

QObject* ENNetworkThread::context()
{
    return thread().context();
}
