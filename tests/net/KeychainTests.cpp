// The keychain store against the real Secret Service (the tests run inside a private session bus
// with an unlocked keyring daemon, as scripts/test starts them), and against none at all.

#include "net/keychain/KXKeychain.h"
#include "net/text/UUIDString.h"
#include "support/KeyringChild.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Items of one test, under service names no other run uses; removed at the end.
class KeychainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests need a reachable Secret Service with an unlocked default keyring.
        platform::Error error;
        const QString probe = service(QStringLiteral("probe"));
        ASSERT_TRUE(KXKeychain::setPassword(QStringLiteral("probe"), probe, QStringLiteral("x"), &error))
            << "The keychain is not usable (code " << error.code << ": " << error.localizedFailureReason().toStdString()
            << "). Run the tests inside dbus-run-session with gnome-keyring-daemon --unlock given a non-empty "
               "password (scripts/test does).";
        ASSERT_TRUE(KXKeychain::deletePasswordForService(probe, QStringLiteral("x")));
    }

    void TearDown() override
    {
        for (const auto& [service, account] : m_stored)
            KXKeychain::deletePasswordForService(service, account);
    }

    QString service(const QString& name)
    {
        return QStringLiteral("Quillo test %1: %2").arg(m_run, name);
    }

    // Stores and remembers the item for removal.
    bool store(const QString& password, const QString& service, const QString& account, platform::Error* error = nullptr)
    {
        m_stored.append({service, account});
        return KXKeychain::setPassword(password, service, account, error);
    }
    bool storeData(const QByteArray& data, const QString& service, const QString& account)
    {
        m_stored.append({service, account});
        return KXKeychain::setPasswordData(data, service, account);
    }

private:
    QString m_run = new_uuid_string();
    QList<QPair<QString, QString>> m_stored;
};

const QString alice = QStringLiteral("alice@example.com");

} // namespace

TEST_F(KeychainTest, WriteReadReplaceDelete)
{
    const QString blog = service(QStringLiteral("Blog"));
    platform::Error error;
    ASSERT_TRUE(store(QStringLiteral("first sécret"), blog, alice, &error)) << error.localizedFailureReason().toStdString();
    EXPECT_EQ(KXKeychain::passwordForService(blog, alice), QStringLiteral("first sécret"));

    ASSERT_TRUE(store(QStringLiteral("second"), blog, alice));
    EXPECT_EQ(KXKeychain::passwordForService(blog, alice), QStringLiteral("second"));
    const auto items = KXKeychain::accountsForService(blog);
    ASSERT_TRUE(items);
    EXPECT_EQ(items->size(), 1) << "a second store replaces the first item";

    // Other accounts and services are separate items.
    ASSERT_TRUE(store(QStringLiteral("bob's"), blog, QStringLiteral("bob")));
    ASSERT_TRUE(store(QStringLiteral("other"), service(QStringLiteral("Journal")), alice));
    EXPECT_EQ(KXKeychain::passwordForService(blog, QStringLiteral("bob")), QStringLiteral("bob's"));
    EXPECT_EQ(KXKeychain::passwordForService(blog, alice), QStringLiteral("second"));

    EXPECT_TRUE(KXKeychain::deletePasswordForService(blog, alice));
    error = {};
    EXPECT_FALSE(KXKeychain::passwordForService(blog, alice, &error));
    EXPECT_EQ(error.domain, KXKeychainErrorDomain);
    EXPECT_EQ(error.code, KXKeychainErrorItemNotFound);
    EXPECT_EQ(KXKeychain::passwordForService(blog, QStringLiteral("bob")), QStringLiteral("bob's"));

    // Deleting again is harmless and says there was nothing.
    error = {};
    EXPECT_FALSE(KXKeychain::deletePasswordForService(blog, alice, &error));
    EXPECT_EQ(error.code, KXKeychainErrorItemNotFound);
}

TEST_F(KeychainTest, BinaryDataEmptySecretsAndText)
{
    const QString notes = service(QStringLiteral("Notes"));
    QByteArray archive(300, Qt::Uninitialized);
    for (int i = 0; i < archive.size(); ++i)
        archive[i] = char(i);   // NULs and bytes that are no UTF-8
    ASSERT_TRUE(storeData(archive, notes, QStringLiteral("42")));
    EXPECT_EQ(KXKeychain::passwordDataForService(notes, QStringLiteral("42")), archive);
    EXPECT_FALSE(KXKeychain::passwordForService(notes, QStringLiteral("42"))) << "not UTF-8: no text";

    ASSERT_TRUE(store(QStringLiteral(""), notes, QStringLiteral("empty")));
    EXPECT_FALSE(KXKeychain::passwordForService(notes, QStringLiteral("empty")));
    const auto data = KXKeychain::passwordDataForService(notes, QStringLiteral("empty"));
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->isEmpty());
}

TEST_F(KeychainTest, MissingArgumentsNeverReachTheStore)
{
    const QString s = service(QStringLiteral("Args"));
    struct Case {
        const char* what;
        std::function<bool(platform::Error*)> call;
    };
    const QList<Case> cases{
        {"read without account", [&](platform::Error* e) { return bool(KXKeychain::passwordForService(s, QString(), e)); }},
        {"read without service", [&](platform::Error* e) { return bool(KXKeychain::passwordDataForService(QString(), alice, e)); }},
        {"write without account", [&](platform::Error* e) { return KXKeychain::setPassword(QStringLiteral("p"), s, QString(), e); }},
        {"write without password", [&](platform::Error* e) { return KXKeychain::setPassword(QString(), s, alice, e); }},
        {"write without data", [&](platform::Error* e) { return KXKeychain::setPasswordData(std::nullopt, s, alice, e); }},
        {"delete without account", [&](platform::Error* e) { return KXKeychain::deletePasswordForService(s, QString(), e); }},
    };
    for (const Case& c : cases) {
        platform::Error error;
        EXPECT_FALSE(c.call(&error)) << c.what;
        EXPECT_EQ(error.domain, KXKeychainErrorDomain) << c.what;
        EXPECT_EQ(error.code, KXKeychainErrorMissingArgument) << c.what;
    }
    EXPECT_FALSE(KXKeychain::accountsForService(s)) << "nothing was stored";
}

TEST_F(KeychainTest, ListingAccounts)
{
    const QString posts = service(QStringLiteral("Posts"));
    const QString pages = service(QStringLiteral("Pages"));
    ASSERT_TRUE(store(QStringLiteral("a"), posts, QStringLiteral("one")));
    ASSERT_TRUE(store(QStringLiteral("b"), posts, QStringLiteral("two")));
    ASSERT_TRUE(store(QStringLiteral("c"), pages, QStringLiteral("three")));

    const auto items = KXKeychain::accountsForService(posts);
    ASSERT_TRUE(items);
    QStringList accounts;
    for (const QVariantMap& item : *items) {
        EXPECT_EQ(item.value(KXKeychainServiceKey).toString(), posts);
        EXPECT_TRUE(item.value(KXKeychainCreationDateKey).toDateTime().isValid());
        EXPECT_FALSE(item.contains(QStringLiteral("v_Data"))) << "listings carry no secrets";
        accounts << item.value(KXKeychainAccountKey).toString();
    }
    accounts.sort();
    EXPECT_EQ(accounts, QStringList({QStringLiteral("one"), QStringLiteral("two")}));

    // Without a service every item is listed, ours among them.
    platform::Error listingError;
    const auto all = KXKeychain::allAccounts(&listingError);
    ASSERT_TRUE(all) << listingError.code << " " << listingError.localizedFailureReason().toStdString();
    int ours = 0;
    for (const QVariantMap& item : *all) {
        const QString s = item.value(KXKeychainServiceKey).toString();
        if (s == posts || s == pages)
            ++ours;
    }
    EXPECT_EQ(ours, 3);

    platform::Error error;
    EXPECT_FALSE(KXKeychain::accountsForService(service(QStringLiteral("none")), &error));
    EXPECT_EQ(error.code, KXKeychainErrorItemNotFound);
}

namespace {

// Runs this test again in a child process with the role set.
void runChild(const QString& role, const QProcessEnvironment& environment, const QString& program,
              const QStringList& arguments)
{
    testsupport::runKeyringChild(role, environment, program, arguments, 60000);
}

QString childRole()
{
    return testsupport::keyringChildRole();
}

} // namespace

// Without a session bus every operation fails with the unavailable error, never "no item".
TEST(KeychainUnavailable, NoSessionBusIsAnErrorOfItsOwn)
{
    if (childRole() == u"nobus") {
        const QString s = QStringLiteral("Quillo test: unavailable");
        platform::Error error;
        EXPECT_FALSE(KXKeychain::passwordForService(s, alice, &error));
        EXPECT_EQ(error.domain, KXKeychainErrorDomain);
        EXPECT_EQ(error.code, KXKeychainErrorUnavailable) << error.localizedFailureReason().toStdString();
        EXPECT_FALSE(error.localizedDescription().isEmpty());
        error = {};
        EXPECT_FALSE(KXKeychain::passwordDataForService(s, alice, &error));
        EXPECT_EQ(error.code, KXKeychainErrorUnavailable);
        error = {};
        EXPECT_FALSE(KXKeychain::setPassword(QStringLiteral("p"), s, alice, &error));
        EXPECT_EQ(error.code, KXKeychainErrorUnavailable);
        error = {};
        EXPECT_FALSE(KXKeychain::deletePasswordForService(s, alice, &error));
        EXPECT_EQ(error.code, KXKeychainErrorUnavailable);
        error = {};
        EXPECT_FALSE(KXKeychain::allAccounts(&error));
        EXPECT_EQ(error.code, KXKeychainErrorUnavailable);
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/quillo-no-bus"));
    environment.remove(QStringLiteral("DISPLAY"));
    runChild(QStringLiteral("nobus"), environment, QCoreApplication::applicationFilePath(), {});
}

// A Secret Service without a default keyring refuses to store with an error of its own; nothing
// is reported as stored.
TEST(KeychainUnavailable, NoDefaultKeyringRefusesToStore)
{
    if (childRole() == u"nokeyring") {
        const QString s = QStringLiteral("Quillo test: no keyring");
        platform::Error error;
        EXPECT_FALSE(KXKeychain::setPassword(QStringLiteral("p"), s, alice, &error));
        EXPECT_EQ(error.domain, KXKeychainErrorDomain);
        EXPECT_EQ(error.code, KXKeychainErrorNoKeyring) << error.localizedFailureReason().toStdString();
        error = {};
        EXPECT_FALSE(KXKeychain::passwordForService(s, alice, &error));
        EXPECT_EQ(error.code, KXKeychainErrorItemNotFound);
        return;
    }
    // A bus of its own with a keyring daemon that has no login keyring (an empty password creates
    // none), keeping its files in a temporary folder.
    QTemporaryDir keyrings;
    ASSERT_TRUE(keyrings.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), keyrings.path());
    environment.remove(QStringLiteral("DISPLAY"));
    const QString script = QStringLiteral(
        "echo -n '' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec \"$0\" \"$@\"");
    runChild(QStringLiteral("nokeyring"), environment, QStringLiteral("dbus-run-session"),
             {QStringLiteral("--"), QStringLiteral("bash"), QStringLiteral("-c"), script,
              QCoreApplication::applicationFilePath()});
}

// A locked keyring whose unlock prompt cannot be shown (no display) is an error of its own:
// the item is neither read as missing nor reported deleted.
TEST(KeychainUnavailable, ALockedKeyringIsNoMissingItem)
{
    const QString s = QStringLiteral("Quillo test: locked");
    if (childRole() == u"store") {
        EXPECT_TRUE(KXKeychain::setPassword(QStringLiteral("p"), s, alice));
        return;
    }
    if (childRole() == u"locked") {
        platform::Error error;
        EXPECT_FALSE(KXKeychain::passwordForService(s, alice, &error));
        EXPECT_EQ(error.code, KXKeychainErrorLocked) << error.localizedFailureReason().toStdString();
        error = {};
        EXPECT_FALSE(KXKeychain::passwordDataForService(s, alice, &error));
        EXPECT_EQ(error.code, KXKeychainErrorLocked);
        error = {};
        EXPECT_FALSE(KXKeychain::deletePasswordForService(s, alice, &error));
        EXPECT_EQ(error.code, KXKeychainErrorLocked);
        // Still there.
        const auto listed = KXKeychain::accountsForService(s, &error);
        ASSERT_TRUE(listed);
        EXPECT_EQ(listed->size(), 1);
        // Another account of the same service is plainly missing.
        error = {};
        EXPECT_FALSE(KXKeychain::passwordForService(s, QStringLiteral("nobody"), &error));
        EXPECT_EQ(error.code, KXKeychainErrorItemNotFound);
        return;
    }
    // A bus and keyring of its own: the item is stored, the keyring locked as a user locks it,
    // and the item read again, with no display to show an unlock prompt on.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    testsupport::runWithLockedKeyring(environment, 60000);
}
