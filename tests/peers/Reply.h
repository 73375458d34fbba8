#pragma once
// What a raw peer does for one request: a script of steps (send bytes, stream a block many
// times, wait, close, reset, stall), with helpers for ordinary, chunked and gzip replies.

#include <QByteArray>
#include <QList>
#include <QPair>

namespace peers {

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct Reply {
    enum class Step { Send, Stream, Delay, Close, Abort, Stall };
    struct Action {
        Step step;
        QByteArray bytes;
        int milliseconds = 0;
        qint64 count = 0;
    };
    QList<Action> actions;

    Reply& send(const QByteArray& bytes);
    // Sends the block that many times, each as the client takes the earlier ones: a body of any
    // size without holding it. Stops when the client goes away.
    Reply& stream(const QByteArray& block, qint64 count);
    // Sends the bytes one at a time, with the pause before each.
    Reply& trickle(const QByteArray& bytes, int millisecondsPerByte);
    Reply& delay(int milliseconds);
    // Closes after everything written has gone out.
    Reply& close();
    // Resets the connection at once.
    Reply& abort();
    // Sends nothing more and keeps the connection open until the client goes away.
    Reply& stall();

    // A complete response; "Content-Length" is added unless the headers carry one.
    static Reply http(int status, const Headers& headers = {}, const QByteArray& body = {});
    // A chunked response, with a pause between chunks.
    static Reply chunked(int status, const Headers& headers, const QList<QByteArray>& chunks, int delayMilliseconds = 0);
    // The head of a response only (status line, headers, blank line).
    static QByteArray head(int status, const Headers& headers);
    static QByteArray reasonPhrase(int status);
};

// The bytes compressed in the gzip format.
QByteArray gzipCompress(const QByteArray& data);
// gzip of the given number of zero bytes, made piece by piece so the zeros are never held: a
// small body that inflates to any size.
QByteArray gzipOfZeros(qint64 count);

} // namespace peers
