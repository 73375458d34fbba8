// An address that must stand on no command line reaches the browser through a private page: a
// file only the user can read, in a folder only the user can enter, which forwards to the address
// and goes when its owner drops it. Where no such folder can be had, nothing is written or opened.

#include "platform/ChildEnvironment.h"
#include "platform/PrivateBrowserPage.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::PrivateBrowserPage;

// XDG_RUNTIME_DIR set for a test, and the desktop's opener played by a recorder.
class PrivatePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                               | QFileDevice::ExeOwner));
        had = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        previous = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        platform::setDesktopOpenerHandler([this](const QUrl& url) {
            opened.append(url);
            return openerStarts;
        });
    }
    void TearDown() override
    {
        platform::setDesktopOpenerHandler({});
        if (had)
            qputenv("XDG_RUNTIME_DIR", previous);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    QString folder() const { return runtime.filePath(QStringLiteral("quillo")); }
    QStringList pagesIn(const QString& path) const { return QDir(path).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir runtime;
    bool had = false;
    QByteArray previous;
    QList<QUrl> opened;
    bool openerStarts = true;
};

mode_t modeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : mode_t(07777);
}

const QUrl address(QStringLiteral("https://accounts.example/o/oauth2/auth?client_id=a&state=s3cr3t&redirect_uri="
                                  "http%3A%2F%2F127.0.0.1%3A4711%2F&x=%22%3C%3E%27"),
                   QUrl::StrictMode);

} // namespace

TEST_F(PrivatePageTest, ThePageIsPrivateForwardsToTheAddressAndGoesWithItsOwner)
{
    auto page = PrivateBrowserPage::open(address);
    ASSERT_TRUE(page);
    ASSERT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(page->filePath())});
    EXPECT_EQ(QFileInfo(page->filePath()).path(), folder());
    EXPECT_EQ(modeOf(folder()), mode_t(0700));
    EXPECT_EQ(modeOf(page->filePath()), mode_t(0600));
    EXPECT_FALSE(opened.first().toString().contains(QStringLiteral("s3cr3t")));

    QFile file(page->filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    const QRegularExpressionMatch refresh =
        QRegularExpression(QStringLiteral("<meta http-equiv=\"refresh\" content=\"0; url=([^\"]+)\">")).match(html);
    ASSERT_TRUE(refresh.hasMatch()) << html.toStdString();
    EXPECT_EQ(QUrl(refresh.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&")), QUrl::StrictMode), address);
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"") + refresh.captured(1) + QStringLiteral("\">")));
    EXPECT_FALSE(html.contains(QStringLiteral("<script")));

    // Each page is a file of its own; each goes with its owner.
    auto second = PrivateBrowserPage::open(address);
    ASSERT_TRUE(second);
    EXPECT_NE(second->filePath(), page->filePath());
    const QString first = page->filePath();
    page.reset();
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(pagesIn(folder()), QStringList{QFileInfo(second->filePath()).fileName()});
    second.reset();
    EXPECT_TRUE(pagesIn(folder()).isEmpty());

    // An opener that cannot be started leaves no page behind.
    openerStarts = false;
    EXPECT_FALSE(PrivateBrowserPage::open(address));
    EXPECT_TRUE(pagesIn(folder()).isEmpty());

    // A page left by a run that ended without removing it goes when the next is written; a recent
    // one (another window's, say) stays.
    openerStarts = true;
    QFile stale(folder() + QStringLiteral("/page-left.html"));
    QFile recent(folder() + QStringLiteral("/page-recent.html"));
    for (QFile* f : {&stale, &recent}) {
        ASSERT_TRUE(f->open(QIODevice::WriteOnly));
        f->close();
    }
    ASSERT_TRUE(stale.open(QIODevice::ReadWrite));
    ASSERT_TRUE(stale.setFileTime(QDateTime::currentDateTime().addMSecs(-PrivateBrowserPage::lifetimeMilliseconds - 60000),
                                  QFileDevice::FileModificationTime));
    stale.close();
    auto third = PrivateBrowserPage::open(address);
    ASSERT_TRUE(third);
    EXPECT_FALSE(stale.exists());
    EXPECT_TRUE(recent.exists());
}

// A folder someone else could read or plant: no page, and nothing for the opener.
TEST_F(PrivatePageTest, NoPageWhereTheFolderIsNotTheUsersAlone)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder()));
    EXPECT_TRUE(PrivateBrowserPage::privateFolder().isEmpty());
    EXPECT_FALSE(PrivateBrowserPage::open(address));
    EXPECT_TRUE(pagesIn(elsewhere.path()).isEmpty());
    ASSERT_TRUE(QFile::remove(folder()));

    ASSERT_TRUE(QDir().mkdir(folder()));
    ASSERT_TRUE(QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                    | QFileDevice::ReadOther | QFileDevice::ExeOther));
    EXPECT_FALSE(PrivateBrowserPage::open(address));
    EXPECT_TRUE(pagesIn(folder()).isEmpty());
    EXPECT_TRUE(opened.isEmpty());

    // A runtime folder of another account (only root can make one here): the page goes to a
    // private folder of the user's own, never into that one.
    if (::geteuid() == 0) {
        ASSERT_TRUE(QDir(folder()).removeRecursively());
        ASSERT_EQ(::chown(QFile::encodeName(runtime.path()).constData(), 65534, 65534), 0);
        const auto page = PrivateBrowserPage::open(address);
        ASSERT_EQ(::chown(QFile::encodeName(runtime.path()).constData(), 0, 0), 0);
        EXPECT_FALSE(QFileInfo::exists(folder()));
        if (page) {
            EXPECT_FALSE(page->filePath().startsWith(runtime.path()));
            EXPECT_EQ(modeOf(QFileInfo(page->filePath()).path()), mode_t(0700));
            EXPECT_EQ(modeOf(page->filePath()), mode_t(0600));
        }
    }
}
