#include "publishing/blogger/QPLoopbackRedirectReceiver.h"

#include "publishing/QPPublishingKit.h"
#include "publishing/blogger/QPLoopbackListener.h"

#include "platform/Localization.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

#include <utility>

namespace {

QByteArray page(const QString& title, const QString& text)
{
    const QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                                        "<body style=\"font-family: sans-serif; margin: 3em;\"><h1>%1</h1><p>%2</p>"
                                        "</body></html>")
                             .arg(title.toHtmlEscaped(), text.toHtmlEscaped());
    return html.toUtf8();
}

// Set on a connection once it has its answer.
constexpr char kAnswered[] = "quilloAnswered";

// Compares in a time that does not depend on where the two differ.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}

QByteArray response(const QByteArray& status, const QByteArray& extraHeaders, const QByteArray& body)
{
    QByteArray reply = "HTTP/1.1 " + status + "\r\n" + extraHeaders;
    reply += "Content-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\n"
             "Connection: close\r\n";
    reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    return reply;
}

void writeAndClose(QTcpSocket* socket, const QByteArray& reply)
{
    socket->write(reply);
    socket->disconnectFromHost();
    // Whatever the browser does now, the connection goes in a while.
    QTimer::singleShot(QPLoopbackRedirectReceiver::requestTimeoutMilliseconds, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
}

} // namespace

QPLoopbackRedirectReceiver::QPLoopbackRedirectReceiver(QString expectedState, Handler handler,
                                                       int outcomeTimeoutMilliseconds)
    : m_state(std::make_shared<State>())
{
    m_state->expectedState = std::move(expectedState);
    m_state->handler = std::move(handler);
    m_state->outcomeTimeoutMilliseconds = outcomeTimeoutMilliseconds;
}

QPLoopbackRedirectReceiver::~QPLoopbackRedirectReceiver()
{
    close();
}

bool QPLoopbackRedirectReceiver::listen()
{
    if (m_state->listener)
        return m_state->listener->isListening();
    std::weak_ptr<State> weak = m_state;
    // Only this machine can reach it, only while this sign-in waits, and only connections of the
    // user's own account reach handleConnection.
    auto listener = std::make_unique<QPLoopbackListener>([weak](QTcpSocket* socket) { handleConnection(weak, socket); });
    if (!listener->listen())
        return false;
    m_state->port = listener->port();
    m_state->listener = std::move(listener);
    return true;
}

bool QPLoopbackRedirectReceiver::isListening() const
{
    return m_state->listener && m_state->listener->isListening();
}

QUrl QPLoopbackRedirectReceiver::redirectURI() const
{
    if (!isListening())
        return {};
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_state->port).arg(RedirectPath));
}

void QPLoopbackRedirectReceiver::setSpentHandler(SpentHandler handler)
{
    m_state->spentHandler = std::move(handler);
}

QUrl QPLoopbackRedirectReceiver::forwardingAddress(const QUrl& destination)
{
    if (!isListening() || !destination.isValid())
        return {};
    if (m_state->forwardingPath.isEmpty()) {
        // 32 random bytes in the URL-safe alphabet: a path nobody can guess.
        QByteArray bytes(32, Qt::Uninitialized);
        QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
        m_state->forwardingPath = "/" + bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        m_state->forwardingDestination = destination;
    }
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_state->port).arg(QString::fromLatin1(m_state->forwardingPath)));
}

void QPLoopbackRedirectReceiver::answerBrowser(bool signedIn, const QString& reason)
{
    QTcpSocket* browser = m_state->waitingBrowser.data();
    m_state->waitingBrowser = nullptr;
    if (browser)
        answer(browser, signedIn ? Page::SignedIn : Page::NotSignedIn, reason);
}

void QPLoopbackRedirectReceiver::close()
{
    stopListening(*m_state);
    answerBrowser(false);
}

void QPLoopbackRedirectReceiver::stopListening(State& state)
{
    state.handler = nullptr;
    state.spentHandler = nullptr;
    // Called from a connection's own signal, too; the connections live on their own.
    if (auto listener = std::move(state.listener))
        listener->close();
}

QByteArray QPLoopbackRedirectReceiver::ownTarget(const QByteArray& head, quint16 port)
{
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty())
        return {};
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || requestLine.at(0) != "GET" || !requestLine.at(2).startsWith("HTTP/1."))
        return {};
    // The Host header must name this listener: a page elsewhere that reaches the port under
    // another name (DNS rebinding) is not the provider's redirect.
    QByteArray host;
    int hostHeaders = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "host") {
            host = line.mid(colon + 1).trimmed();
            ++hostHeaders;
        }
    }
    if (hostHeaders != 1 || host != QByteArray("127.0.0.1:") + QByteArray::number(port))
        return {};
    return requestLine.at(1);
}

bool QPLoopbackRedirectReceiver::acceptsRequest(const QByteArray& head, quint16 port, const QString& expectedState,
                                                QMap<QString, QString>* parameters)
{
    const QByteArray target = ownTarget(head, port);
    if (target.isEmpty())
        return false;
    const qsizetype question = target.indexOf('?');
    const QByteArray path = question < 0 ? target : target.left(question);
    if (path != RedirectPath.toLatin1() || question < 0)
        return false;
    const QString queryText = QString::fromLatin1(target.mid(question + 1));
    // A pair named twice could hide a second state or code behind the first. Names count as the
    // parameters are read, percent-decoded ("c%6Fde" is "code"), even in a pair that is not read.
    QStringList keys;
    for (const QString& piece : queryText.split(QLatin1Char('&'))) {
        if (const auto key = percent_unescaped_string(piece.section(QLatin1Char('='), 0, 0)))
            keys.append(*key);
    }
    for (const char* key : {"state", "code", "error"}) {
        if (keys.count(QString::fromLatin1(key)) > 1)
            return false;
    }
    const QMap<QString, QString> query = dictionary_from_query_string(queryText);
    if (expectedState.isEmpty() || query.value(QStringLiteral("state")) != expectedState)
        return false;
    if (query.value(QStringLiteral("code")).isEmpty() && query.value(QStringLiteral("error")).isEmpty())
        return false;
    if (parameters)
        *parameters = query;
    return true;
}

void QPLoopbackRedirectReceiver::handleConnection(const std::weak_ptr<State>& weak, QTcpSocket* socket)
{
    if (!socket)
        return;
    // A connection lives on its own, so that its answer is written out even after the listener
    // has gone; it ends when the peer is done or its time is up.
    socket->setParent(nullptr);
    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    timer->start(requestTimeoutMilliseconds);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [weak, socket, timer] {
        // The head is read whole before it is judged, and only up to a bound.
        const QByteArray buffered = socket->peek(maximumRequestBytes + 1);
        const qsizetype end = buffered.indexOf("\r\n\r\n");
        if (end < 0) {
            if (buffered.size() > maximumRequestBytes) {
                QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
                answer(socket, Page::NotOurs);
            }
            return;
        }
        const QByteArray head = socket->read(end + 4);
        QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        const auto state = weak.lock();
        const bool waiting = state && state->listener && !state->answered;
        const QByteArray target = waiting ? ownTarget(head, state->port) : QByteArray();
        // The address the browser was opened on: forwarded at its first load. Whoever loads it
        // again was not alone in having it, and the one that came first may not be the user's
        // browser: the sign-in ends before an answer under its state can come.
        if (!target.isEmpty() && !state->forwardingPath.isEmpty() && sameBytes(target, state->forwardingPath)) {
            if (!std::exchange(state->forwarded, true)) {
                forward(socket, state->forwardingDestination);
                return;
            }
            answer(socket, Page::LoadedTwice);
            const SpentHandler spent = std::exchange(state->spentHandler, nullptr);
            stopListening(*state);
            if (spent)
                spent();
            return;
        }
        QMap<QString, QString> parameters;
        if (!waiting || !acceptsRequest(head, state->port, state->expectedState, &parameters)) {
            answer(socket, Page::NotOurs);
            return;
        }
        state->answered = true;
        // The browser hears the outcome once the sign-in has one; should that take too long, it
        // hears that the sign-in goes on in Quillo.
        state->waitingBrowser = socket;
        QObject::disconnect(timer, &QTimer::timeout, nullptr, nullptr);
        QObject::connect(timer, &QTimer::timeout, socket, [socket] { answer(socket, Page::StillUnderWay); });
        timer->start(state->outcomeTimeoutMilliseconds);
        const Handler handler = std::exchange(state->handler, nullptr);
        stopListening(*state);
        if (handler)
            handler(parameters);
    });
}

void QPLoopbackRedirectReceiver::answer(QTcpSocket* socket, Page kind, const QString& reason)
{
    if (socket->property(kAnswered).toBool())
        return;
    socket->setProperty(kAnswered, true);
    QByteArray status;
    QString text;
    switch (kind) {
    case Page::SignedIn:
        status = "200 OK";
        text = platform::localized("The sign-in is complete. You can close this page and return to Quillo.");
        break;
    case Page::NotSignedIn:
        status = "403 Forbidden";
        text = platform::localized("The sign-in did not complete.");
        if (!reason.isEmpty())
            text += QLatin1Char(' ') + reason;
        text += QLatin1Char(' ') + platform::localized("You can close this page and return to Quillo to try again.");
        break;
    case Page::StillUnderWay:
        status = "202 Accepted";
        text = platform::localized("Quillo is still completing the sign-in. You can close this page; Quillo shows how it "
                                   "ends.");
        break;
    case Page::NotOurs:
        status = "400 Bad Request";
        text = platform::localized("This page does not belong to a sign-in that Quillo is waiting for.");
        break;
    case Page::LoadedTwice:
        status = "403 Forbidden";
        text = platform::localized("This sign-in has ended: its address was opened more than once, so another "
                                   "program may have used it. Return to Quillo and open the page again from there.");
        break;
    }
    writeAndClose(socket, response(status, {}, page(platform::localized("Quillo"), text)));
}

void QPLoopbackRedirectReceiver::forward(QTcpSocket* socket, const QUrl& destination)
{
    socket->setProperty(kAnswered, true);
    const QString address = destination.toString(QUrl::FullyEncoded);
    const QString link = platform::localized("Continue to the sign-in page").toHtmlEscaped();
    const QByteArray body = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                                           "<body><p><a href=\"%2\">%1</a></p></body></html>")
                                .arg(link, address.toHtmlEscaped())
                                .toUtf8();
    writeAndClose(socket, response("302 Found", "Location: " + address.toLatin1() + "\r\n", body));
}
