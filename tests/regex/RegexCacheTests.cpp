// The compiled-pattern cache: sharing by text, keying by options, least-recently-used eviction
// within a set, subject copies, and clearing.

#include "RegexTestSupport.h"

#include "regex/RegexCache.h"
#include "regex/RegexFacadeAdditions.h"

#include <QMap>

using RX = RegexFacadeAdditions;
using platform::Range;

namespace {

RXRegexCache& cache()
{
    return RXRegexCache::shared();
}

// Patterns that all fall into one set of the cache.
QStringList patternsInOneSet(int count)
{
    QMap<int, QStringList> bySet;
    for (int i = 0;; ++i) {
        const QString pattern = QStringLiteral("p%1\\d").arg(i);
        QStringList& list = bySet[RXRegexCache::setIndexForRegex(pattern, RXNoOptions)];
        list.append(pattern);
        if (list.size() == count)
            return list;
    }
}

} // namespace

TEST(RegexCache, RecencyWordPicksTheLeastRecentlyUsedWay)
{
    quint16 word = 0;
    EXPECT_EQ(RXRegexCache::victim(word), 3);   // a fresh set fills way 3 first
    for (int way : {3, 2, 1, 0})
        word = RXRegexCache::touched(word, way);
    EXPECT_EQ(RXRegexCache::victim(word), 3);
    word = RXRegexCache::touched(word, 3);
    EXPECT_EQ(RXRegexCache::victim(word), 2);
    word = RXRegexCache::touched(word, 2);
    word = RXRegexCache::touched(word, 0);
    EXPECT_EQ(RXRegexCache::victim(word), 1);
}

TEST(RegexCache, EqualTextSharesOneEntryAndOptionsMakeAnother)
{
    RX::clearStringCache();
    const QString a = QStringLiteral("(\\w+)@(\\w+)");
    const QString b = QString(a.constData(), a.size());   // same text, other storage
    ASSERT_FALSE(a.isSharedWith(b));
    const quint64 compiled = cache().compileCount();
    EXPECT_EQ(RX::captureCount(a), 2);
    EXPECT_EQ(RX::captureCount(b), 2);
    EXPECT_EQ(RX::rangeOfRegex(u"me@home"_qs, b), Range(0, 7));
    EXPECT_EQ(cache().cachedEntryCount(), 1);
    EXPECT_EQ(cache().compileCount(), compiled + 1);

    EXPECT_EQ(RX::rangeOfRegex(u"ME@HOME"_qs, a, RXCaseless, RXWholeRange, 0, nullptr), Range(0, 7));
    EXPECT_EQ(cache().cachedEntryCount(), 2);
    EXPECT_TRUE(cache().isCached(a, RXNoOptions));
    EXPECT_TRUE(cache().isCached(a, RXCaseless));
    EXPECT_FALSE(cache().isCached(a, RXMultiline));

    // A pattern that does not compile takes no entry.
    EXPECT_EQ(RX::captureCount(u"(("_qs), -1);
    EXPECT_EQ(cache().cachedEntryCount(), 2);
}

TEST(RegexCache, FifthPatternOfAFullSetEvictsTheLeastRecentlyUsed)
{
    RX::clearStringCache();
    const QStringList p = patternsInOneSet(5);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(RX::captureCount(p[i]), 0);
    RX::isMatchedByRegex(u"text"_qs, p[0]);   // p[0], p[2] and p[3] are used again
    RX::isMatchedByRegex(u"text"_qs, p[2]);
    RX::isMatchedByRegex(u"text"_qs, p[3]);
    // p[1] is now the least recently used of the four.
    EXPECT_EQ(RX::captureCount(p[4]), 0);
    EXPECT_FALSE(cache().isCached(p[1], RXNoOptions));
    for (int i : {0, 2, 3, 4})
        EXPECT_TRUE(cache().isCached(p[i], RXNoOptions)) << i;

    // Coming back compiles it again, and now p[0] (used longest ago) makes room.
    const quint64 compiled = cache().compileCount();
    EXPECT_EQ(RX::captureCount(p[1]), 0);
    EXPECT_EQ(cache().compileCount(), compiled + 1);
    EXPECT_FALSE(cache().isCached(p[0], RXNoOptions));
    EXPECT_EQ(cache().cachedEntryCount(), 4);
}

TEST(RegexCache, ClearCompilesAgain)
{
    const QString pattern = u"cl(e)ar"_qs;
    EXPECT_EQ(RX::captureCount(pattern), 1);
    const quint64 compiled = cache().compileCount();
    EXPECT_EQ(RX::captureCount(pattern), 1);
    EXPECT_EQ(cache().compileCount(), compiled);
    RX::clearStringCache();
    EXPECT_EQ(cache().cachedEntryCount(), 0);
    EXPECT_EQ(RX::rangeOfRegex(u"unclear"_qs, pattern), Range(2, 5));
    EXPECT_EQ(cache().compileCount(), compiled + 1);
}

TEST(RegexCache, SubjectsWithoutOwnStorageAreCopiedIntoBuffers)
{
    RX::clearStringCache();
    QList<QChar> shortText(100, QLatin1Char('s'));
    QList<QChar> longText(3000, QLatin1Char('l'));
    shortText[99] = QLatin1Char('!');
    longText[2999] = QLatin1Char('!');
    const QString shortRaw = QString::fromRawData(shortText.constData(), shortText.size());
    const QString longRaw = QString::fromRawData(longText.constData(), longText.size());

    EXPECT_EQ(RX::rangeOfRegex(shortRaw, u"!"_qs), Range(99, 1));
    EXPECT_EQ(RX::rangeOfRegex(longRaw, u"!"_qs), Range(2999, 1));
    EXPECT_EQ(cache().bufferGroupHolding(shortRaw), 0);   // a fixed-size copy
    EXPECT_EQ(cache().bufferGroupHolding(longRaw), 1);    // a growable one

    // A string with storage of its own is read in place.
    const QString owned = QString(50, QLatin1Char('o'));
    EXPECT_TRUE(RX::isMatchedByRegex(owned, u"o"_qs));
    EXPECT_EQ(cache().bufferGroupHolding(owned), -1);

    RX::flushCachedRegexData(longRaw);
    EXPECT_EQ(cache().bufferGroupHolding(longRaw), -1);
    EXPECT_EQ(cache().bufferGroupHolding(shortRaw), 0);
    // A flushed subject is searched afresh.
    longText[5] = QLatin1Char('!');
    EXPECT_EQ(RX::rangeOfRegex(longRaw, u"!"_qs), Range(5, 1));
}

TEST(RegexCache, FlushMatchesEqualTextToo)
{
    QString subject = u"flush me 1"_qs;
    subject.detach();   // storage of its own, which the cache can share
    EXPECT_TRUE(RX::isMatchedByRegex(subject, u"\\d"_qs));
    EXPECT_FALSE(subject.isDetached());
    RX::flushCachedRegexData(QString(subject.constData(), subject.size()));   // equal text, other storage
    EXPECT_TRUE(subject.isDetached());
}
