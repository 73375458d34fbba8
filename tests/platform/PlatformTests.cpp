// The platform layer: notices, queues, keyed archives, the bundle, the preferences store and
// the string lookup.

#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/Error.h"
#include "platform/KeyedArchive.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <thread>

using namespace platform;

TEST(NotificationCenterTest, FiltersByNameAndSenderIdentity)
{
    NotificationCenter center;
    int a = 0, b = 0;
    QStringList seen;
    auto any = center.addObserver("N", nullptr, [&](const Notification& n) { seen << "any:" + n.userInfo.value("k").toString(); });
    auto onlyA = center.addObserver("N", &a, [&](const Notification&) { seen << "a"; });
    auto all = center.addObserver({}, nullptr, [&](const Notification& n) { seen << "all:" + n.name; });
    center.post("N", &a, {{"k", "1"}});
    center.post("N", &b);
    center.post("Other");
    EXPECT_EQ(seen, (QStringList{"any:1", "a", "all:N", "any:", "all:N", "all:Other"}));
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
        center.addObserver("N", nullptr, [&](const Notification&) { ++calls; }, &context);
        center.post("N");
    }
    center.post("N");
    EXPECT_EQ(calls, 1);

    NotificationCenter::Token second = 0;
    center.addObserver("M", nullptr, [&](const Notification&) {
        ++calls;
        center.removeObserver(second);
    });
    second = center.addObserver("M", nullptr, [&](const Notification&) { calls += 100; });
    center.post("M");
    EXPECT_EQ(calls, 2);
}

TEST(DispatchTest, GlobalWorkReturnsToTheMainThread)
{
    std::atomic<bool> ranOffMain{false};
    bool ranOnMain = false;
    Dispatch::globalAsync([&] {
        ranOffMain = !Dispatch::isMainThread();
        Dispatch::mainAsync([&] { ranOnMain = Dispatch::isMainThread(); });
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return ranOnMain; }));
    EXPECT_TRUE(ranOffMain);
}

TEST(DispatchTest, DelayedBlocksAndGroups)
{
    QElapsedTimer timer;
    timer.start();
    bool fired = false;
    Dispatch::after(50, [&] { fired = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return fired; }));
    EXPECT_GE(timer.elapsed(), 40);

    Dispatch::Group group;
    std::atomic<int> done{0};
    bool notified = false;
    for (int i = 0; i < 4; ++i) {
        group.enter();
        Dispatch::globalAsync([&] {
            ++done;
            group.leave();
        });
    }
    group.notify([&] { notified = done == 4; });
    EXPECT_TRUE(group.wait(5000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return notified; }));
}

TEST(KeyedArchiveTest, RoundTripsValuesAndObjects)
{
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
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(QVariantList{QVariant::fromValue(outer), "s"});
    const auto root = KeyedUnarchiver::unarchivedRootObject(data, {"QPMedium", "QPTumblr"});
    ASSERT_TRUE(root.has_value());
    const QVariantList list = root->toList();
    ASSERT_EQ(list.size(), 2);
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
    EXPECT_TRUE(error.localizedDescription().contains("Evil"));

    for (const QByteArray& junk : {QByteArray(), QByteArray("not an archive"), QByteArray("\xa1\x61x\x01", 4)}) {
        Error e;
        EXPECT_FALSE(KeyedUnarchiver::unarchivedRootObject(junk, {"QPMedium"}, &e).has_value());
        EXPECT_TRUE(e.isValid());
    }
}

TEST(KeyedArchiveTest, ClassRegistryKnowsSubclasses)
{
    auto& registry = ArchiveClassRegistry::shared();
    registry.registerClass("TestBase");
    registry.registerClass("TestChild", "TestBase");
    EXPECT_TRUE(registry.isKindOf("TestChild", "TestBase"));
    EXPECT_TRUE(registry.isKindOf("TestBase", "TestBase"));
    EXPECT_FALSE(registry.isKindOf("TestBase", "TestChild"));
    EXPECT_FALSE(registry.isKindOf("Unknown", "TestBase"));
}

TEST(BundleTest, FindsResourcesAndReportsMissingOnes)
{
    Bundle& bundle = Bundle::main();
    const QString saved = bundle.resourcePath();
    EXPECT_FALSE(bundle.pathForResource("TypeSetting", "json").isEmpty()) << saved.toStdString();

    QTemporaryDir dir;
    QDir(dir.path()).mkpath("sub");
    QFile f(dir.path() + "/sub/a.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("hello");
    f.close();
    bundle.setResourcePath(dir.path());
    bool found = false;
    EXPECT_EQ(bundle.dataForResource("a", "txt", "sub", &found), "hello");
    EXPECT_TRUE(found);
    EXPECT_TRUE(bundle.pathForResource("TypeSetting", "json").isEmpty());
    EXPECT_TRUE(bundle.dataForResource("missing", "txt", {}, &found).isEmpty());
    EXPECT_FALSE(found);
    EXPECT_TRUE(bundle.pathForResource("../a", "txt", "sub").isEmpty());
    bundle.setResourcePath(saved);
}

TEST(UserDefaultsTest, PersistsTypedValuesAndIsSafeAcrossThreads)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/nested/s.conf";
    {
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
            const double v = d.doubleValue("width");
            if (v != 0 && v != 425 && v != 850)
                ++bad;
        }
    });
    for (int i = 0; i < 200; ++i)
        d.setObject("width", i % 2 ? 425.0 : 850.0);
    stop = true;
    reader.join();
    EXPECT_EQ(bad, 0);

    DefaultsController controller(d, {{"factory", 7}});
    EXPECT_EQ(controller.value("factory").toInt(), 7);
    EXPECT_FALSE(d.contains("factory"));
    controller.setValue("factory", 8);
    EXPECT_EQ(UserDefaults(path).object("factory").toInt(), 8);
}

TEST(LocalizationTest, MissingEntriesShowTheEnglishText)
{
    Bundle& bundle = Bundle::main();
    const QString saved = bundle.resourcePath();
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("strings");
    QFile f(dir.path() + "/strings/de.json");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"Save": "Sichern", "Empty": ""})");
    f.close();
    bundle.setResourcePath(dir.path());
    resetLocalizationTable("de");
    EXPECT_EQ(localized("Save"), "Sichern");
    EXPECT_EQ(localized("Empty"), "Empty");
    EXPECT_EQ(localized("Not translated"), "Not translated");
    bundle.setResourcePath(saved);
    resetLocalizationTable();
}

TEST(ErrorTest, DescriptionsAndUnderlyingErrors)
{
    const Error inner = Error::withDescription("Inner", 2, "inner failed");
    Error outer("Outer", -1, {{UnderlyingErrorKey, QVariant::fromValue(inner)}});
    EXPECT_EQ(outer.underlyingError().localizedDescription(), "inner failed");
    EXPECT_TRUE(outer.localizedDescription().contains("Outer"));
    EXPECT_FALSE(Error().isValid());
}
