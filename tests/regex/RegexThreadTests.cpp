// Many threads on the facade at once: shared patterns and subjects, more patterns than the cache
// holds, enumeration, in-place replacement and cache clearing mixed in. Every answer is checked
// against the one computed beforehand on a single thread. Built with ThreadSanitizer as well.

#include "RegexTestSupport.h"

#include "regex/RegexFacadeAdditions.h"

#include <atomic>
#include <thread>
#include <vector>

using RX = RegexFacadeAdditions;
using platform::Range;

namespace {

// The single-threaded answers for one pattern and subject. matches counts whole matches and is
// also the replacement count that in-place replacement must return.
struct Expected {
    Range range;
    std::optional<QString> text;
    qsizetype matches = 0;
    qsizetype pieces = 0;
    QString replaced;
};

// The same seed always gives the same words. Each word is followed by a space, and the loop stops
// once length is reached, so a subject can run a few units over length.
QString makeSubject(int seed, int length)
{
    static const char* const words[] = {"w1", "alpha", "x=y", "12", "w7 345", "key=value", "\n", "w13", "beta", "  "};
    QString s;
    quint32 state = quint32(seed) * 2654435761u + 1;
    while (s.size() < length) {
        state = state * 1664525u + 1013904223u;
        // Bits from the middle of the state pick one of the ten words.
        s += QString::fromLatin1(words[(state >> 16) % 10]);
        s += QLatin1Char(' ');
    }
    return s;
}

} // namespace

TEST(RegexThreads, ManyThreadsShareTheCacheSafely)
{
    constexpr int Threads = 8;
    constexpr int CallsPerThread = 10000;
    const QString replacement = u"<$0>"_qs;

    QStringList patterns;
    for (int i = 0; i < 60; ++i)   // more than the cache holds, so entries are evicted under load
        patterns.append(QStringLiteral("w%1(\\d*)").arg(i));
    patterns << u"\\s+"_qs << u"(\\w+)=(\\w+)"_qs << u"[aeiou]"_qs << u"\\d+"_qs << u"^\\w+$"_qs;

    // The array is static, so the raw-data string built on it stays valid while the threads run.
    static const char16_t rawText[] = u"alpha w3 beta 42 key=value w12 done";
    QList<QString> subjects;
    for (int i = 0; i < 5; ++i)
        subjects.append(makeSubject(i, 200 + 400 * i));
    // One unit less, to leave out the terminating null.
    subjects.append(QString::fromRawData(reinterpret_cast<const QChar*>(rawText), std::size(rawText) - 1));

    // The table is indexed by pattern, then subject.
    std::vector<std::vector<Expected>> expected(patterns.size(), std::vector<Expected>(subjects.size()));
    std::vector<qint64> captureCounts;
    for (int p = 0; p < patterns.size(); ++p) {
        captureCounts.push_back(RX::captureCount(patterns[p]));
        for (int s = 0; s < subjects.size(); ++s) {
            Expected& e = expected[p][s];
            e.range = RX::rangeOfRegex(subjects[s], patterns[p]);
            e.text = RX::stringByMatching(subjects[s], patterns[p]);
            e.matches = RX::componentsMatchedByRegex(subjects[s], patterns[p]).size();
            e.pieces = RX::componentsSeparatedByRegex(subjects[s], patterns[p]).size();
            e.replaced = *RX::stringByReplacingOccurrencesOfRegex(subjects[s], patterns[p], replacement);
        }
    }

    std::atomic<int> failures{0};
    std::atomic<int> calls{0};
    auto worker = [&](int id) {
        // Each thread runs its own generator from its id, so threads draw different but
        // reproducible sequences.
        quint32 state = quint32(id) * 7919u + 17u;
        for (int i = 0; i < CallsPerThread; ++i) {
            state = state * 1664525u + 1013904223u;
            // Separate bit ranges of one state choose the pattern, the subject and, below, the
            // operation.
            const int p = int((state >> 8) % quint32(patterns.size()));
            const int s = int((state >> 20) % quint32(subjects.size()));
            const QString& pattern = patterns[p];
            const QString& subject = subjects[s];
            const Expected& e = expected[p][s];
            bool ok = true;
            switch ((state >> 4) % 10) {
            case 0:
                ok = RX::rangeOfRegex(subject, pattern) == e.range;
                break;
            case 1:
                ok = RX::stringByMatching(subject, pattern) == e.text;
                break;
            case 2:
                ok = RX::componentsMatchedByRegex(subject, pattern).size() == e.matches;
                break;
            case 3:
                ok = RX::componentsSeparatedByRegex(subject, pattern).size() == e.pieces;
                break;
            case 4:
                ok = RX::stringByReplacingOccurrencesOfRegex(subject, pattern, replacement) == e.replaced;
                break;
            case 5: {
                QString own = subject;
                // A detached copy, so the in-place edit never writes into the subject other
                // threads are reading.
                own.detach();
                ok = RX::replaceOccurrencesOfRegex(own, pattern, replacement) == e.matches && own == e.replaced;
                break;
            }
            case 6: {
                qsizetype n = 0;
                ok = RX::enumerateStringsMatchedByRegex(subject, pattern,
                                                        [&](qsizetype, const QString*, const Range*, bool*) { ++n; })
                     && n == e.matches;
                break;
            }
            case 7:
                ok = RX::captureCount(pattern) == captureCounts[size_t(p)];
                break;
            case 8:
                // Patterns that fail to compile must keep failing the same way while the valid
                // ones run beside them.
                ok = RX::captureCount(u"(unclosed"_qs) == -1 && !RX::stringByMatching(subject, u"[x"_qs).has_value();
                break;
            default:
                // These tests run only when operation 9 is drawn, so cache clearing and flushing
                // happen at irregular times.
                if (i % 500 == 0)
                    RX::clearStringCache();
                else if (i % 50 == 0)
                    RX::flushCachedRegexData(subject);
                else
                    ok = RX::isMatchedByRegex(subject, pattern) == !e.range.isNotFound();
                break;
            }
            // Failures are counted rather than asserted inside threads, and checked after the
            // joins.
            if (!ok)
                failures.fetch_add(1);
            // Relaxed order is enough, since join makes every increment visible to the load that
            // follows.
            calls.fetch_add(1, std::memory_order_relaxed);
        }
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back(worker, t);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(calls.load(), Threads * CallsPerThread);
    EXPECT_EQ(failures.load(), 0);
}
