// The platform layer: notices, queues, keyed archives, the bundle, the preferences store and
// the string lookup.

#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/Error.h"
#include "platform/KeyedArchive.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "platform/StoredNumber.h"
#include "platform/UserDefaults.h"

#include "StringTableOverride.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCborStreamWriter>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <utility>

using namespace platform;

TEST(NotificationCenterTest, FiltersByNameAndSenderIdentity)
{
    // Each test builds its own center, so observers never carry over between tests.
    NotificationCenter center;
    int a = 0, b = 0;
    QStringList seen;
    // A null sender registers for the name from any sender. The observer reads "k" from the user
    // info, which is empty when a post passes none.
    auto any = center.addObserver("N", nullptr, [&](const Notification& n) { seen << "any:" + n.userInfo.value("k").toString(); });
    auto onlyA = center.addObserver("N", &a, [&](const Notification&) { seen << "a"; });
    // An empty name observes every notice, whatever its name or sender.
    auto all = center.addObserver({}, nullptr, [&](const Notification& n) { seen << "all:" + n.name; });
    center.post("N", &a, {{"k", "1"}});
    center.post("N", &b);
    center.post("Other");
    // Traced: the first post reaches all three as any:1, a and all:N. The second, sent by &b,
    // skips onlyA and gives any: and all:N. The third reaches only the catch-all. The list also
    // fixes that observers run in the order they were added.
    EXPECT_EQ(seen, (QStringList{"any:1", "a", "all:N", "any:", "all:N", "all:Other"}));
    // Each token removes just its own observer, and after all three the count is back to zero.
    center.removeObserver(any);
    center.removeObserver(onlyA);
    center.removeObserver(all);
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotificationCenterTest, ObserversGoAwayWithTheirContextAndMayRemoveThemselves)
{
    NotificationCenter center;
    int calls = 0;
    {
        QObject context;
        // The context ties the observer to that QObject. Once the QObject is destroyed at the end
        // of the block, the second post finds no observer, so calls stays 1.
        center.addObserver("N", nullptr, [&](const Notification&) { ++calls; }, &context);
        center.post("N");
    }
    center.post("N");
    EXPECT_EQ(calls, 1);

    // The token is captured by reference and filled in only after the first observer is added, so
    // the first observer removes the second while the notice is being delivered.
    NotificationCenter::Token second = 0;
    center.addObserver("M", nullptr, [&](const Notification&) {
        ++calls;
        center.removeObserver(second);
    });
    second = center.addObserver("M", nullptr, [&](const Notification&) { calls += 100; });
    // The result is 2, not 102: removing an observer from inside a callback stops it from being
    // called later in the same post.
    center.post("M");
    EXPECT_EQ(calls, 2);
}

TEST(DispatchTest, GlobalWorkReturnsToTheMainThread)
{
    // ranOffMain is written on a worker thread, hence atomic. ranOnMain is written by the block
    // handed back to the main thread.
    std::atomic<bool> ranOffMain{false};
    bool ranOnMain = false;
    Dispatch::globalAsync([&] {
        ranOffMain = !Dispatch::isMainThread();
        // mainAsync is called from the worker thread here, so the test checks that it hops back to
        // the main thread.
        Dispatch::mainAsync([&] { ranOnMain = Dispatch::isMainThread(); });
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return ranOnMain; }));
    // ranOffMain is set before the main-thread block is queued, so it is already final once
    // ranOnMain is true.
    EXPECT_TRUE(ranOffMain);
}

TEST(DispatchTest, WorkForAReceiverThatIsGoneNeverRuns)
{
    // Each way runs the block for the receiver that goes first, given the shorter delay.
    using Schedule = std::function<void(QObject* receiver, Dispatch::Block block, int milliseconds)>;
    const std::pair<const char*, Schedule> ways[] = {
        {"after", [](QObject* r, Dispatch::Block b, int ms) { Dispatch::after(ms, r, std::move(b)); }},
        {"mainAsync", [](QObject* r, Dispatch::Block b, int) { Dispatch::mainAsync(r, std::move(b)); }},
    };
    for (const auto& [name, schedule] : ways) {
        // The receiver that goes is made on the heap so it can be deleted before its block is due.
        // The kept one lives on the stack for one pass of the loop.
        auto* gone = new QObject;
        QObject kept;
        bool goneRan = false;
        bool keptRan = false;
        schedule(gone, [&] { goneRan = true; }, 10);
        schedule(&kept, [&] { keptRan = true; }, 40);
        // Deleting the receiver before the event loop runs must drop its pending block.
        delete gone;
        // The kept receiver's block is due later, so once it has run the gone one's time has
        // passed. goneRan being false therefore means its block was dropped, not merely late.
        ASSERT_TRUE(testsupport::waitUntil([&] { return keptRan; })) << name;
        EXPECT_FALSE(goneRan) << name;
    }
}

TEST(DispatchTest, DelayedBlocksAndGroups)
{
    QElapsedTimer timer;
    timer.start();
    bool fired = false;
    Dispatch::after(50, [&] { fired = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return fired; }));
    // The check uses 40 rather than 50 to leave room for timer granularity.
    EXPECT_GE(timer.elapsed(), 40);

    Dispatch::Group group;
    std::atomic<int> done{0};
    bool notified = false;
    for (int i = 0; i < 4; ++i) {
        // Each enter comes before its work is queued, so the count cannot reach zero while tasks
        // are still being added.
        group.enter();
        Dispatch::globalAsync([&] {
            ++done;
            group.leave();
        });
    }
    // notify is registered after all four enters. The block records whether every task had
    // finished by the time it ran.
    group.notify([&] { notified = done == 4; });
    // wait blocks this thread until all four leaves arrive or its limit passes, and must return
    // true here.
    EXPECT_TRUE(group.wait(5000));
    // The notify block may run after wait returns, so the test still waits for it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return notified; }));
}

TEST(KeyedArchiveTest, RoundTripsValuesAndObjects)
{
    // The values cover a count beyond 32 bits, and bytes with embedded zeros whose length is given
    // so the leading zero does not end the literal. They also cover a UTC date, a map and a nested
    // object.
    ArchivedObject inner{"QPTumblr", {{"blogs", QVariantList{1, 2}}}};
    ArchivedObject outer{"QPMedium",
                         {{"name", "x"},
                          {"count", qint64(1) << 40},
                          {"ratio", 0.25},
                          {"on", true},
                          {"bytes", QByteArray("\0\1\2", 3)},
                          {"when", QDateTime::fromSecsSinceEpoch(1000, Qt::UTC)},
                          {"map", QVariantMap{{"k", "v"}}},
                          {"child", QVariant::fromValue(inner)}}};
    // The root is a list, so an object and a plain string sit side by side.
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(QVariantList{QVariant::fromValue(outer), "s"});
    // Both class names must be allowed, because the nested object is of the second class.
    const auto root = KeyedUnarchiver::unarchivedRootObject(data, {"QPMedium", "QPTumblr"});
    ASSERT_TRUE(root.has_value());
    const QVariantList list = root->toList();
    ASSERT_EQ(list.size(), 2);
    // Comparing whole ArchivedObjects checks every nested value, the child included.
    EXPECT_EQ(list[0].value<ArchivedObject>(), outer);
    EXPECT_EQ(list[1].toString(), "s");
}

TEST(KeyedArchiveTest, RefusesClassesOffTheListAndForeignData)
{
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(
        QVariant::fromValue(ArchivedObject{"QPMedium", {{"c", QVariant::fromValue(ArchivedObject{"Evil", {}})}}}));
    Error error;
    EXPECT_FALSE(KeyedUnarchiver::unarchivedRootObject(data, {"QPMedium"}, &error).has_value());
    EXPECT_EQ(error.domain, KeyedArchiveErrorDomain);
    // The error message names the refused class.
    EXPECT_TRUE(error.localizedDescription().contains("Evil"));

    // Empty data, plain text and a short run of bytes all fail, and each leaves a valid error.
    for (const QByteArray& junk : {QByteArray(), QByteArray("not an archive"), QByteArray("\xa1\x61x\x01", 4)}) {
        Error e;
        EXPECT_FALSE(KeyedUnarchiver::unarchivedRootObject(junk, {"QPMedium"}, &e).has_value());
        EXPECT_TRUE(e.isValid());
    }
}

namespace {

// An archive as the archiver lays it out, with its version and root written by the given
// writers, so that numbers no QCborValue can hold (2^63 and up) can be put in.
using CborWrite = std::function<void(QCborStreamWriter&)>;
QByteArray handMadeArchive(const CborWrite& version, const CborWrite& root)
{
    QByteArray data;
    QCborStreamWriter writer(&data);
    // A definite-length map must declare its pair count up front: three with a version, two
    // without.
    writer.startMap(version ? 3 : 2);
    writer.append(QLatin1String("$archiver"));
    writer.append(QLatin1String("QuilloKeyedArchiver"));
    if (version) {
        writer.append(QLatin1String("$version"));
        version(writer);
    }
    writer.append(QLatin1String("$top"));
    // Under $top the only entry is root, as in the archiver's layout.
    writer.startMap(1);
    writer.append(QLatin1String("root"));
    root(writer);
    writer.endMap();
    writer.endMap();
    return data;
}

CborWrite unsignedNumber(quint64 n) { return [n](QCborStreamWriter& w) { w.append(n); }; }
CborWrite signedNumber(qint64 n) { return [n](QCborStreamWriter& w) { w.append(n); }; }
// QCborNegativeInteger(n) is written as -n, so negativeOf(twoTo63 + 1) lands one below the lowest
// qint64.
CborWrite negativeOf(quint64 n) { return [n](QCborStreamWriter& w) { w.append(QCborNegativeInteger(n)); }; }
CborWrite real(double d) { return [d](QCborStreamWriter& w) { w.append(d); }; }
// Only the pointer is captured. Every call here passes a string literal, which lives for the whole
// run.
CborWrite text(const char* t) { return [t](QCborStreamWriter& w) { w.append(QLatin1String(t)); }; }

} // namespace

// Numbers in an archive that a signed 64-bit integer cannot hold, and versions that are not a
// whole number this writer knows, are refused with an error, never converted.
TEST(KeyedArchiveTest, RefusesVersionsAndNumbersOutOfRangeOrOfTheWrongKind)
{
    // 2^63 is one past the largest qint64, so it is the smallest unsigned value out of range.
    const quint64 twoTo63 = quint64(1) << 63;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Only version 1 reads. Version 2 is reported as newer. Zero, negatives, any real (even 1.0),
    // text and a missing version are all "no valid version", while integers beyond qint64 are "out
    // of range". A root of exactly -2^63 fits and reads. A list is searched for out-of-range
    // members, and a real root stays a real.
    struct Case {
        const char* name;
        CborWrite version;
        CborWrite root;
        const char* error;  // none: the archive reads
    } cases[] = {
        {"version 1", signedNumber(1), text("ok"), nullptr},
        {"version 2, a newer writer", signedNumber(2), text("ok"), "newer version"},
        {"version 0", signedNumber(0), text("ok"), "no valid version"},
        {"a negative version", signedNumber(-1), text("ok"), "no valid version"},
        {"the lowest version there is", signedNumber(std::numeric_limits<qint64>::min()), text("ok"), "no valid version"},
        {"version 2^63", unsignedNumber(twoTo63), text("ok"), "out of range"},
        {"version 2^64 - 1", unsignedNumber(~quint64(0)), text("ok"), "out of range"},
        {"version -2^64", negativeOf(~quint64(0)), text("ok"), "out of range"},
        {"version 1.0, a real", real(1.0), text("ok"), "no valid version"},
        {"version 1e300", real(1e300), text("ok"), "no valid version"},
        {"version NaN", real(nan), text("ok"), "no valid version"},
        {"version as text", text("1"), text("ok"), "no valid version"},
        {"no version", nullptr, text("ok"), "no valid version"},
        {"a root of 2^63", signedNumber(1), unsignedNumber(twoTo63), "out of range"},
        {"a root below -2^63", signedNumber(1), negativeOf(twoTo63 + 1), "out of range"},
        {"a root of -2^63", signedNumber(1), signedNumber(std::numeric_limits<qint64>::min()), nullptr},
        {"a list holding 2^64 - 1", signedNumber(1),
         [](QCborStreamWriter& w) { w.startArray(2); w.append(qint64(1)); w.append(~quint64(0)); w.endArray(); },
         "out of range"},
        {"a real root stays a real", signedNumber(1), real(1e300), nullptr},
    };
    for (const Case& c : cases) {
        Error error;
        // The allowed-class list is empty, since none of these roots holds an object.
        const std::optional<QVariant> root = KeyedUnarchiver::unarchivedRootObject(handMadeArchive(c.version, c.root), {}, &error);
        // A case reads exactly when it expects no error. A failing case must also carry the
        // archive domain and the expected phrase.
        EXPECT_EQ(root.has_value(), c.error == nullptr) << c.name;
        if (c.error) {
            EXPECT_EQ(error.domain, KeyedArchiveErrorDomain) << c.name;
            EXPECT_TRUE(error.localizedDescription().contains(QLatin1String(c.error)))
                << c.name << ": " << error.localizedDescription().toStdString();
        }
    }
}

// Numbers from stored state are handed out only when they are of the kind asked for and fit.
TEST(StoredNumberTest, ConvertsOnlyNumbersThatFit)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        QVariant value;
        std::optional<qint64> integer;  // storedInteger over the whole range
        std::optional<double> real;     // storedReal over the whole range
    } cases[] = {
        {"an int", QVariant(42), 42, 42.0},
        {"the largest qint64", QVariant(std::numeric_limits<qint64>::max()), std::numeric_limits<qint64>::max(), 9.223372036854775807e18},
        {"a quint64 of 2^63", QVariant(quint64(1) << 63), std::nullopt, std::nullopt},
        {"a real 1e300", QVariant(1e300), std::nullopt, 1e300},
        {"a real 2.5", QVariant(2.5), std::nullopt, 2.5},
        {"a float", QVariant(0.5f), std::nullopt, 0.5},
        {"NaN", QVariant(std::nan("")), std::nullopt, std::nullopt},
        {"infinity", QVariant(inf), std::nullopt, std::nullopt},
        {"text of a number", QVariant(QStringLiteral(" 610 ")), 610, 610.0},
        {"text of a number too large", QVariant(QStringLiteral("99999999999999999999")), std::nullopt, 1e20},
        {"text of infinity", QVariant(QStringLiteral("inf")), std::nullopt, std::nullopt},
        {"text of 1e400", QVariant(QStringLiteral("1e400")), std::nullopt, std::nullopt},
        {"words", QVariant(QStringLiteral("wide")), std::nullopt, std::nullopt},
        {"a flag", QVariant(true), std::nullopt, std::nullopt},
        {"a list", QVariant(QVariantList{1}), std::nullopt, std::nullopt},
        {"nothing", QVariant(), std::nullopt, std::nullopt},
    };
    // Integers come only from integer values or integer text. Reals are refused even when whole
    // (1e300), and a flag or a list is neither kind. " 610 " is trimmed, and text beyond qint64
    // still gives the real 1e20. The largest qint64 reads as the double nearest it. NaN and
    // infinity give nothing for either, whether as values or as text ("inf", or "1e400", which
    // overflows).
    for (const Case& c : cases) {
        EXPECT_EQ(storedInteger(c.value), c.integer) << c.name;
        EXPECT_EQ(storedReal(c.value), c.real) << c.name;
    }
    // The caller's range bounds both.
    EXPECT_EQ(storedInteger(QVariant(11), 0, 10), std::nullopt);
    EXPECT_EQ(storedInteger(QVariant(10), 0, 10), 10);
    // 1e39 lies outside the ±3.4e38 span, and -0.5 falls below a lower bound of 0.
    EXPECT_EQ(storedReal(QVariant(1e39), -3.4e38, 3.4e38), std::nullopt);
    EXPECT_EQ(storedReal(QVariant(-0.5), 0, 1), std::nullopt);
}

TEST(KeyedArchiveTest, ClassRegistryKnowsSubclasses)
{
    // The registry is one shared instance, so these registrations stay for the rest of the run.
    auto& registry = ArchiveClassRegistry::shared();
    registry.registerClass("TestBase");
    registry.registerClass("TestChild", "TestBase");
    EXPECT_TRUE(registry.isKindOf("TestChild", "TestBase"));
    // isKindOf holds for a class and itself and goes only from subclass to base. It is false for
    // an unregistered name.
    EXPECT_TRUE(registry.isKindOf("TestBase", "TestBase"));
    EXPECT_FALSE(registry.isKindOf("TestBase", "TestChild"));
    EXPECT_FALSE(registry.isKindOf("Unknown", "TestBase"));
}

TEST(BundleTest, FindsResourcesAndReportsMissingOnes)
{
    Bundle& bundle = Bundle::main();
    // The original path is kept so it can be put back at the end, for later tests that use the
    // shipped resources.
    const QString saved = bundle.resourcePath();
    // The shipped resources hold TypeSetting.json. On failure, the message shows the path where
    // they were looked for.
    EXPECT_FALSE(bundle.pathForResource("TypeSetting", "json").isEmpty()) << saved.toStdString();

    QTemporaryDir dir;
    QDir(dir.path()).mkpath("sub");
    QFile f(dir.path() + "/sub/a.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("hello");
    f.close();
    // From here on, lookups see only the temporary folder, which is why the shipped JSON is no
    // longer found.
    bundle.setResourcePath(dir.path());
    bool found = false;
    // The third argument names a subfolder below the resource path, and found reports whether the
    // file was there.
    EXPECT_EQ(bundle.dataForResource("a", "txt", "sub", &found), "hello");
    EXPECT_TRUE(found);
    EXPECT_TRUE(bundle.pathForResource("TypeSetting", "json").isEmpty());
    // found is cleared here, not left true from the previous call.
    EXPECT_TRUE(bundle.dataForResource("missing", "txt", {}, &found).isEmpty());
    EXPECT_FALSE(found);
    // A name that climbs out with .. gives no path.
    EXPECT_TRUE(bundle.pathForResource("../a", "txt", "sub").isEmpty());
    bundle.setResourcePath(saved);
}

TEST(UserDefaultsTest, PersistsTypedValuesAndIsSafeAcrossThreads)
{
    QTemporaryDir dir;
    // The nested folder does not exist yet, so the store must create it, as reopening it below
    // shows.
    const QString path = dir.path() + "/nested/s.conf";
    {
        // This instance is destroyed at the end of the block, so the second one sees only what
        // reached the file.
        UserDefaults d(path);
        d.setObject("list", QVariantList{1.5, 2.5});
        d.setObject("date", QDateTime::fromSecsSinceEpoch(5, Qt::UTC));
        d.setObject("gone", 1);
        d.removeObject("gone");
    }
    UserDefaults d(path);
    EXPECT_EQ(d.object("list").toList(), (QVariantList{1.5, 2.5}));
    EXPECT_EQ(d.object("date").toDateTime(), QDateTime::fromSecsSinceEpoch(5, Qt::UTC));
    EXPECT_FALSE(d.contains("gone"));
    EXPECT_FALSE(d.object("never").isValid());

    // A reader on another thread sees either value, never a torn one.
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!stop) {
            // Before the first write, "width" is absent and reads as 0, hence the third allowed
            // value.
            const double v = d.doubleValue("width");
            if (v != 0 && v != 425 && v != 850)
                ++bad;
        }
    });
    // An even i writes 850 and an odd i writes 425.
    for (int i = 0; i < 200; ++i)
        d.setObject("width", i % 2 ? 425.0 : 850.0);
    stop = true;
    reader.join();
    EXPECT_EQ(bad, 0);

    // Factory defaults answer reads but are not written into the store, so contains stays false
    // until setValue writes through.
    DefaultsController controller(d, {{"factory", 7}});
    EXPECT_EQ(controller.value("factory").toInt(), 7);
    EXPECT_FALSE(d.contains("factory"));
    controller.setValue("factory", 8);
    // A fresh instance on the same path sees 8, so the write reached the file.
    EXPECT_EQ(UserDefaults(path).object("factory").toInt(), 8);
}

TEST(LocalizationTest, MissingEntriesShowTheEnglishText)
{
    // The override puts a German table in place for this test, and its empty entry is there to
    // test an empty translation.
    const StringTableOverride german("de", R"({"Save": "Sichern", "Empty": ""})");
    ASSERT_TRUE(german.isValid());
    EXPECT_EQ(localized("Save"), "Sichern");
    // An empty translation counts as missing, so the English key is shown.
    EXPECT_EQ(localized("Empty"), "Empty");
    EXPECT_EQ(localized("Not translated"), "Not translated");
}

TEST(ErrorTest, DescriptionsAndUnderlyingErrors)
{
    // withDescription gives the inner error its own text. The outer error has none and falls back
    // to the generic sentence.
    const Error inner = Error::withDescription("Inner", 2, "inner failed");
    // The underlying error travels in the user info under UnderlyingErrorKey, and underlyingError
    // reads it back.
    Error outer("Outer", -1, {{UnderlyingErrorKey, QVariant::fromValue(inner)}});
    EXPECT_EQ(outer.underlyingError().localizedDescription(), "inner failed");
    EXPECT_EQ(outer.localizedDescription(), "The operation couldn’t be completed.");
    // A default-made Error is not valid.
    EXPECT_FALSE(Error().isValid());
}
