#pragma once
// What a raw peer does for one request: a script of steps (send bytes, wait, close, reset,
// stall), with helpers for ordinary, chunked and gzip replies.

#include <QByteArray>
#include <QList>
#include <QPair>

namespace peers {

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct Reply {
    enum class Step { Send, Delay, Close, Abort, Stall };
    struct Action {
        Step step;
        QByteArray bytes;
        int milliseconds = 0;
    };
    QList<Action> actions;

    Reply& send(const QByteArray& bytes);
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

} // namespace peers
