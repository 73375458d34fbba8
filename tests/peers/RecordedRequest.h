#pragma once
// One HTTP request as a loopback peer received it.

#include <QByteArray>
#include <QList>
#include <QPair>

namespace peers {

struct RecordedRequest {
    QByteArray raw;       // the exact bytes received (raw peers only)
    QByteArray method;
    QByteArray target;    // path and query, as sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;      // de-chunked

    // The first header with this name (compared without regard to case); null when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // The target's path, without the query.
    QByteArray path() const;
    QByteArray query() const;
};

} // namespace peers
