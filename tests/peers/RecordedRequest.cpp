/*
 * Lookups over a recorded request. Header names are matched without regard to case, and the first
 * match wins. The target is split at its first '?', so "/a?b=1" gives the path "/a" and the query
 * "b=1".
 */
#include "peers/RecordedRequest.h"

namespace peers {

QByteArray RecordedRequest::header(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    // A default QByteArray, which is null, so callers can tell "absent" from a header that is
    // present but empty.
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QByteArray RecordedRequest::path() const
{
    const qsizetype q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

QByteArray RecordedRequest::query() const
{
    const qsizetype q = target.indexOf('?');
    return q < 0 ? QByteArray() : target.mid(q + 1);
}

} // namespace peers
