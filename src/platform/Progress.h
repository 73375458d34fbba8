#pragma once
// How far a long piece of work has got, and whether whoever waits for it still wants it: written
// by the thread doing the work, read and cancelled from any other (the main thread, which shows
// it). Units are whatever the work counts (bytes, characters); nothing here blocks.

#include <QtGlobal>

#include <algorithm>
#include <atomic>

namespace platform {

class Progress {
public:
    qint64 totalUnitCount() const { return m_total.load(std::memory_order_relaxed); }
    void setTotalUnitCount(qint64 total) { m_total.store(total, std::memory_order_relaxed); }
    qint64 completedUnitCount() const { return m_completed.load(std::memory_order_relaxed); }
    void setCompletedUnitCount(qint64 completed) { m_completed.store(completed, std::memory_order_relaxed); }
    // Pieces of work that each count their own units add them up here.
    void addCompletedUnitCount(qint64 units) { m_completed.fetch_add(units, std::memory_order_relaxed); }
    // Between 0 and 1; 0 while the total is unknown.
    double fractionCompleted() const
    {
        const qint64 total = totalUnitCount();
        return total > 0 ? std::clamp(double(completedUnitCount()) / double(total), 0.0, 1.0) : 0.0;
    }

    // The work stops at its next look, and what it made is thrown away.
    void cancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }

private:
    std::atomic<qint64> m_total{0};
    std::atomic<qint64> m_completed{0};
    std::atomic<bool> m_cancelled{false};
};

} // namespace platform
