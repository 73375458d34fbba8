#include "LoopbackHTTPServer.h"

namespace {

peers::RawPeer::Options peerOptions(const std::optional<QSslConfiguration>& tls)
{
    peers::RawPeer::Options options;
    if (tls)
        options.ssl = *tls;
    // Redirect loops and repeated calls go well past the raw peer's usual limit.
    options.maximumRequests = 1000;
    return options;
}

LoopbackRequest loopbackRequest(const peers::RecordedRequest& recorded)
{
    return {recorded.method, recorded.target, recorded.headers, recorded.body};
}

peers::Reply replyFor(const LoopbackResponse& response)
{
    peers::Reply reply;
    if (response.delayMilliseconds < 0)
        return reply.stall();
    if (response.delayMilliseconds > 0)
        reply.delay(response.delayMilliseconds);
    peers::Headers headers;
    if (!response.contentType.isEmpty())
        headers.append(qMakePair(QByteArray("Content-Type"), response.contentType));
    headers += response.extraHeaders;
    headers.append(qMakePair(QByteArray("Content-Length"), QByteArray::number(response.body.size())));
    headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
    return reply.send(peers::Reply::head(response.status, headers) + response.body).close();
}

} // namespace

QByteArray LoopbackRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

LoopbackHTTPServer::LoopbackHTTPServer(Handler handler, std::optional<QSslConfiguration> tls) : m_peer(peerOptions(tls))
{
    m_peer.setHandler([handler = std::move(handler)](const peers::RecordedRequest& request, int) {
        return replyFor(handler(loopbackRequest(request)));
    });
}

QUrl LoopbackHTTPServer::url(const QString& path) const
{
    return m_peer.url(path);
}

QList<LoopbackRequest> LoopbackHTTPServer::requests() const
{
    QList<LoopbackRequest> requests;
    for (const peers::RecordedRequest& recorded : m_peer.requests())
        requests << loopbackRequest(recorded);
    return requests;
}
