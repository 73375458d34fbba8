#pragma once
// One local file that a Markdown text refers to: the destination as written, the resolved file
// URL, and every range of the text where the file is named, in the order found. Two results are
// equal when their file URLs are.

#include "platform/Range.h"

#include <QList>
#include <QString>
#include <QUrl>

class QPResourceResult {
public:
    QPResourceResult() = default;
    // A result with no ranges yet.
    QPResourceResult(const QString& link, const QUrl& absoluteURL) : m_link(link), m_absoluteURL(absoluteURL) {}

    QString link() const { return m_link; }
    void setLink(const QString& link) { m_link = link; }
    QUrl absoluteURL() const { return m_absoluteURL; }
    void setAbsoluteURL(const QUrl& url) { m_absoluteURL = url; }
    const QList<platform::Range>& ranges() const { return m_ranges; }
    void setRanges(const QList<platform::Range>& ranges) { m_ranges = ranges; }

    void addRange(const platform::Range& range) { m_ranges.append(range); }
    platform::Range rangeAtIndex(qsizetype index) const { return m_ranges.at(index); }
    // The first range.
    platform::Range range() const { return rangeAtIndex(0); }
    quint64 numberOfRanges() const { return quint64(m_ranges.size()); }

    // Moves every range that starts after the location (strictly) by the offset; a location that
    // would fall below 0 becomes 0. Lengths and order stay.
    void adjustRangesAfterLocation(quint64 location, qint64 offset);
    // The same after location 0: a range at 0 does not move.
    void adjustRangesWithOffset(qint64 offset) { adjustRangesAfterLocation(0, offset); }

    friend bool operator==(const QPResourceResult& a, const QPResourceResult& b)
    {
        return a.m_absoluteURL == b.m_absoluteURL;
    }

private:
    QString m_link;
    QUrl m_absoluteURL;
    QList<platform::Range> m_ranges;
};
