#pragma once
// A set of non-negative integers (status codes), written as ranges: "200-299", "200-201,204".

#include <QString>

#include <initializer_list>
#include <set>

class QNIndexSet {
public:
    QNIndexSet() = default;
    QNIndexSet(std::initializer_list<qint64> indexes) : m_indexes(indexes) {}
    // The indexes from location up to location + length - 1.
    static QNIndexSet withRange(qint64 location, qint64 length);

    bool containsIndex(qint64 index) const { return m_indexes.count(index) > 0; }
    void addIndex(qint64 index) { m_indexes.insert(index); }
    void addIndexes(const QNIndexSet& other) { m_indexes.insert(other.m_indexes.begin(), other.m_indexes.end()); }
    bool isEmpty() const { return m_indexes.empty(); }
    std::size_t count() const { return m_indexes.size(); }

    // Runs of consecutive indexes as "first-last", single ones as "n", joined by "," in order.
    QString rangesDescription() const;

    friend bool operator==(const QNIndexSet& a, const QNIndexSet& b) { return a.m_indexes == b.m_indexes; }

private:
    std::set<qint64> m_indexes;
};
