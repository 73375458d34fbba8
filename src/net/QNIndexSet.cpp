/*
 * Builds integer index sets from a start and a length and prints them as comma-separated runs of
 * consecutive numbers.
 */
#include "net/QNIndexSet.h"

#include <QStringList>

// A length of zero or less gives an empty set.
QNIndexSet QNIndexSet::withRange(qint64 location, qint64 length)
{
    QNIndexSet set;
    for (qint64 i = 0; i < length; ++i)
        set.m_indexes.insert(location + i);
    return set;
}

QString QNIndexSet::rangesDescription() const
{
    QStringList items;
    auto it = m_indexes.begin();
    while (it != m_indexes.end()) {
        const qint64 first = *it;
        qint64 last = first;
        auto next = std::next(it);
        // Grows a run while each next index is one more, so 200–299 plus 304 prints "200-299,304".
        while (next != m_indexes.end() && *next == last + 1) {
            last = *next;
            ++next;
        }
        items << (first == last ? QString::number(first) : QStringLiteral("%1-%2").arg(first).arg(last));
        it = next;
    }
    return items.join(QLatin1Char(','));
}
