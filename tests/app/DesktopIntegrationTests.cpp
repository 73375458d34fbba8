// Quillo as a desktop application: the installed tree (launcher entry, icon, MIME types) as the
// desktop's own tools read it, and one instance per user: a second launch of the real program
// hands its files to the running one and ends; another user's launch cannot.

#include "JourneySupport.h"
#include "support/TestSupport.h"

#include "app/shell/SingleInstance.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QMap>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A process environment with nothing of the user's desktop in it: private home, settings, data
// and runtime folders under the given root.
QProcessEnvironment privateEnvironment(const QString& root)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    environment.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), root + QStringLiteral("/config-dirs"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const char* folder : {"/home", "/config", "/config-dirs", "/data", "/cache", "/run"})
        QDir().mkpath(root + QLatin1String(folder));
    QFile::setPermissions(root + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return environment;
}

struct Finished {
    int exitCode = -1;
    QString output;
    QString errors;
};

Finished runProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
        const QString& folder = QString(), int milliseconds = 120000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    Finished result;
    if (!process.waitForStarted(10000) || !process.waitForFinished(milliseconds)) {
        process.kill();
        process.waitForFinished(5000);
        result.errors = process.errorString();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

// --- The installed tree ---------------------------------------------------------------------------

struct InstalledTree : ::testing::Test {
    static void SetUpTestSuite()
    {
        prefix = new QTemporaryDir;
        const Finished install = runProgram(QStringLiteral(QUILLO_CMAKE_COMMAND),
                                {QStringLiteral("--install"), QStringLiteral(QUILLO_BUILD_DIR), QStringLiteral("--prefix"),
                                 prefix->path()},
                                QProcessEnvironment::systemEnvironment());
        installed = install.exitCode == 0;
        installLog = install.output + install.errors;
    }
    static void TearDownTestSuite()
    {
        delete prefix;
        prefix = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(installed) << installLog.toStdString(); }
    static QString path(const char* relative) { return prefix->path() + QLatin1Char('/') + QLatin1String(relative); }

    static inline QTemporaryDir* prefix = nullptr;
    static inline bool installed = false;
    static inline QString installLog;
};

const char* const desktopEntry = "share/applications/org.quillo.Quillo.desktop";

TEST_F(InstalledTree, HoldsTheProgramItsResourcesAndItsDesktopFiles)
{
    for (const char* file : {"bin/quillo", "share/quillo/resources/export/template-preview.html", desktopEntry,
                             "share/icons/hicolor/scalable/apps/org.quillo.Quillo.svg",
                             "share/mime/packages/org.quillo.Quillo.xml"})
        EXPECT_TRUE(QFileInfo::exists(path(file))) << file;
    EXPECT_TRUE(QFileInfo(path("bin/quillo")).isExecutable());
    // The icon is a drawable, square SVG.
    QSvgRenderer icon(path("share/icons/hicolor/scalable/apps/org.quillo.Quillo.svg"));
    ASSERT_TRUE(icon.isValid());
    EXPECT_EQ(icon.defaultSize().width(), icon.defaultSize().height());
}

TEST_F(InstalledTree, TheLauncherEntryValidatesAndNamesWhatQuilloOpens)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate (desktop-file-utils) is missing; run scripts/setup";
    const Finished validation = runProgram(validator, {path(desktopEntry)}, QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(validation.exitCode, 0) << validation.output.toStdString() << validation.errors.toStdString();
    EXPECT_FALSE(validation.output.contains(QLatin1String("error"))) << validation.output.toStdString();

    QFile file(path(desktopEntry));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QMap<QString, QString> entry;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
        if (const qsizetype equals = line.indexOf(QLatin1Char('=')); equals > 0)
            entry.insert(line.left(equals), line.mid(equals + 1));
    EXPECT_EQ(entry.value(QStringLiteral("Name")), QStringLiteral("Quillo"));
    EXPECT_EQ(entry.value(QStringLiteral("GenericName")), QStringLiteral("Text Editor"));
    EXPECT_EQ(entry.value(QStringLiteral("Icon")), QStringLiteral("org.quillo.Quillo"));
    EXPECT_TRUE(entry.value(QStringLiteral("Exec")).endsWith(QLatin1String(" %F")));
    const QStringList categories = entry.value(QStringLiteral("Categories")).split(QLatin1Char(';'));
    EXPECT_TRUE(categories.contains(QStringLiteral("Office")) && categories.contains(QStringLiteral("TextEditor")));
    const QStringList types = entry.value(QStringLiteral("MimeType")).split(QLatin1Char(';'));
    for (const char* type : {"text/markdown", "text/x-markdown", "application/x-mmd", "text/plain", "application/rtf",
                             "text/rtf", "application/msword",
                             "application/vnd.openxmlformats-officedocument.wordprocessingml.document"})
        EXPECT_TRUE(types.contains(QLatin1String(type))) << type;
}

TEST_F(InstalledTree, TheDesktopKnowsMmdFilesAndPicksQuilloForMarkdown)
{
    // The install refreshed the MIME database under the prefix: .mmd is a type of its own.
    QFile globs(path("share/mime/globs2"));
    ASSERT_TRUE(globs.open(QIODevice::ReadOnly)) << "update-mime-database did not run at install";
    EXPECT_TRUE(QString::fromUtf8(globs.readAll()).contains(QLatin1String("application/x-mmd:*.mmd")));

    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        GTEST_SKIP() << "xdg-mime (xdg-utils) is not installed";
    QTemporaryDir home;
    QProcessEnvironment environment = privateEnvironment(home.path());
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), path("share"));
    for (const char* type : {"text/markdown", "application/x-mmd"}) {
        const Finished query = runProgram(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), QLatin1String(type)},
                              environment);
        EXPECT_EQ(query.output.trimmed(), QStringLiteral("org.quillo.Quillo.desktop")) << type << query.errors.toStdString();
    }
}

// --- One instance ----------------------------------------------------------------------------------

// A running Quillo started from the test, ended when the test is over.
struct RunningQuillo {
    explicit RunningQuillo(const QProcessEnvironment& environment, const QString& folder, const QStringList& files)
    {
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(folder);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(QUILLO_PROGRAM), files);
    }
    ~RunningQuillo()
    {
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    QProcess process;
};

struct SecondLaunch : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        environment = privateEnvironment(root.path());
        folder = root.path() + QStringLiteral("/documents");
        QDir().mkpath(folder);
        for (const char* name : {"first.md", "second.md", "third.md"}) {
            QFile file(folder + QLatin1Char('/') + QLatin1String(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("# A document\n");
        }
        socket = root.path() + QStringLiteral("/run/org.quillo.Quillo-none.socket");
    }
    bool socketAppears() const
    {
        return testsupport::waitUntil([&] { return QFileInfo::exists(socket); }, 60000);
    }

    QTemporaryDir root;
    QProcessEnvironment environment;
    QString folder;
    QString socket;
};

TEST_F(SecondLaunch, HandsItsFilesToTheRunningInstanceAndEnds)
{
    RunningQuillo first(environment, folder, {QStringLiteral("first.md")});
    ASSERT_TRUE(socketAppears()) << "the first launch never listened";
    // Only the user can reach the socket.
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(socket).constData(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(status.st_uid, ::geteuid());

    // The running instance confirms at once that it has the files, and opens them afterwards;
    // what fails is told in its own windows.
    const struct {
        const char* name;
        QStringList arguments;
    } cases[] = {
        {"a file relative to the second launch's folder", {QStringLiteral("second.md")}},
        {"a file given by its full path", {folder + QStringLiteral("/third.md")}},
        {"a file open already", {QStringLiteral("first.md")}},
        {"a file that is not there", {QStringLiteral("missing.md")}},
        {"no file: a new document in the running instance", {}},
    };
    for (const auto& c : cases) {
        const Finished second = runProgram(QStringLiteral(QUILLO_PROGRAM), c.arguments, environment, folder, 60000);
        EXPECT_EQ(second.exitCode, 0) << c.name << ": " << second.errors.toStdString();
        EXPECT_EQ(first.process.state(), QProcess::Running) << c.name;
    }
}

TEST_F(SecondLaunch, AStaleSocketOrNoInstanceStartsNormally)
{
    // What a crashed instance leaves behind: a socket file nobody listens on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(socket);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(socket));

    RunningQuillo launch(environment, folder, {QStringLiteral("first.md")});
    // It did not hand off to the dead socket and end: it runs, and answers the next launch.
    ASSERT_FALSE(launch.process.waitForFinished(3000)) << "the launch ended instead of starting";
    const Finished next = runProgram(QStringLiteral(QUILLO_PROGRAM), {QStringLiteral("second.md")}, environment, folder, 60000);
    EXPECT_EQ(next.exitCode, 0) << next.errors.toStdString();
    EXPECT_EQ(launch.process.state(), QProcess::Running);
}

// A launch whose command line names a pipe, a socket or a folder is not held by it: it starts,
// and a later launch's files open in it.
TEST_F(SecondLaunch, ALaunchNamingAPipeSocketOrFolderStartsAndAnswers)
{
    for (const auto& [name, kind] : {std::pair{"pipe.md", journey::SpecialFile::Pipe},
                                     std::pair{"socket.md", journey::SpecialFile::Socket},
                                     std::pair{"folder.md", journey::SpecialFile::Folder}})
        ASSERT_TRUE(journey::makeSpecialFile(kind, folder + QLatin1Char('/') + QLatin1String(name))) << name;
    RunningQuillo first(environment, folder, {QStringLiteral("pipe.md"), QStringLiteral("socket.md"), QStringLiteral("folder.md")});
    ASSERT_TRUE(socketAppears()) << "the launch never listened";
    const Finished second = runProgram(QStringLiteral(QUILLO_PROGRAM), {QStringLiteral("second.md")}, environment, folder, 60000);
    EXPECT_EQ(second.exitCode, 0) << second.errors.toStdString();
    EXPECT_EQ(first.process.state(), QProcess::Running);
}

TEST(SingleInstanceMessages, RequestsAndRepliesSurviveTheirEncodingAndRefuseGarbage)
{
    const SingleInstance::Request request{QStringLiteral("/home/someone/Documents"),
                                          {QStringLiteral("a.md"), QStringLiteral("b c.txt"), QStringLiteral("ü.rtf")}};
    const std::optional<SingleInstance::Request> decoded =
        SingleInstance::decodeRequest(SingleInstance::encodeRequest(request));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->workingDirectory, request.workingDirectory);
    EXPECT_EQ(decoded->arguments, request.arguments);
    const QStringList failures{QStringLiteral("missing.md: The file does not exist.")};
    EXPECT_EQ(SingleInstance::decodeReply(SingleInstance::encodeReply(failures)), failures);

    for (const QByteArray& garbage : {QByteArray(), QByteArray("hello"), SingleInstance::encodeReply(failures),
                                      SingleInstance::encodeRequest(request) + QByteArray("x")})
        EXPECT_FALSE(SingleInstance::decodeRequest(garbage).has_value()) << garbage.toHex().toStdString();
}

// A launch tells an instance that is stuck (it takes the connection but never answers) from one
// that is gone: it leaves its request with the stuck one instead of taking its socket over and
// becoming a second instance beside it.
TEST(SingleInstanceHandOff, AStuckInstanceIsNoMissingOne)
{
    QTemporaryDir root;
    privateEnvironment(root.path());
    const QString path = root.path() + QStringLiteral("/run/org.quillo.Quillo-none.socket");
    const SingleInstance::Request request{QStringLiteral("/tmp"), {QStringLiteral("a.md")}};
    SingleInstance launch(path);
    EXPECT_EQ(launch.handOff(request, nullptr, 500), SingleInstance::HandOff::NoInstance) << "nothing there";
    {
        // Its event loop never turns while the launch waits: the connection is taken, never answered.
        QLocalServer stuck;
        ASSERT_TRUE(stuck.listen(path));
        EXPECT_EQ(launch.handOff(request, nullptr, 500), SingleInstance::HandOff::Unanswered) << "stuck";
    }
    // What a crashed instance leaves behind.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    EXPECT_EQ(launch.handOff(request, nullptr, 500), SingleInstance::HandOff::NoInstance) << "a stale socket";
}

// Another user on the machine never gets a file opened here: the socket is closed to others by
// its mode, and when it is opened to everyone all the same, the instance hangs up on a peer of
// another user before reading a word. The other user is played by a child of this process that
// drops to "nobody", which needs root to start from.
TEST(SingleInstanceAccess, AnotherUserCannotHandOverFiles)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    QTemporaryDir root;
    privateEnvironment(root.path());
    ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    const QString runtime = root.path() + QStringLiteral("/run");
    SingleInstance instance(runtime + QStringLiteral("/org.quillo.Quillo-none.socket"));
    QList<SingleInstance::Request> served;
    ASSERT_TRUE(instance.listen([&](const SingleInstance::Request& request) {
        served << request;
        return QStringList();
    }));
    const QByteArray socketPath = QFile::encodeName(instance.socketPath());

    const SingleInstance::Request request{QStringLiteral("/tmp"), {QStringLiteral("/tmp/planted.md")}};
    QByteArray message;
    QDataStream(&message, QIODevice::WriteOnly) << quint32(SingleInstance::encodeRequest(request).size());
    message += SingleInstance::encodeRequest(request);

    enum Outcome { Refused = 10, HungUp = 20, Answered = 30 };
    // What a launch meets: it cannot connect, is hung up on, or gets an answer.
    auto launch = [&](bool asNobody) -> int {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
        const pid_t child = ::fork();
        if (child == 0) {
            // Only calls that are safe in the child of a threaded process.
            if (asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(1);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                ::_exit(Refused);
            if (::send(fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL) != message.size())
                ::_exit(HungUp);
            pollfd wait{fd, POLLIN, 0};
            char byte = 0;
            if (::poll(&wait, 1, 10000) <= 0)
                ::_exit(2);
            ::_exit(::read(fd, &byte, 1) > 0 ? Answered : HungUp);
        }
        int status = -1;
        // This process's event loop serves the socket while the child waits for it.
        if (!testsupport::waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 30000)) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };

    struct Case {
        const char* name;
        bool asNobody;
        mode_t folder;
        mode_t socket;  // 0: as the instance made it
        int outcome;
        qsizetype served;  // requests the instance has served so far
    };
    const Case cases[] = {
        {"another user, the socket as it is made, in a folder others may enter", true, 0755, 0, Refused, 0},
        {"another user, a socket opened to everyone", true, 0755, 0666, HungUp, 0},
        // The refusals are not a broken channel: this user's launch is served through it.
        {"this user", false, 0700, 0600, Answered, 1},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), c.folder), 0);
        if (c.socket) {
            ASSERT_EQ(::chmod(socketPath.constData(), c.socket), 0);
        }
        EXPECT_EQ(launch(c.asNobody), c.outcome) << c.name;
        EXPECT_EQ(served.size(), c.served) << c.name;
    }
    ASSERT_FALSE(served.isEmpty());
    EXPECT_EQ(served.back().arguments, request.arguments);
}

// --- The running instance's side ------------------------------------------------------------------

// This process runs as the instance a later launch finds: it listens as main() does, and the
// test sees the documents that the hand-over opened.
struct RunningInstance : journey::JourneyFixture {};

TEST_F(RunningInstance, ASecondLaunchsFileOpensHereByTheRulesOfOpen)
{
    QTemporaryDir root;
    const QProcessEnvironment environment = privateEnvironment(root.path());
    SingleInstance instance(root.path() + QStringLiteral("/run/org.quillo.Quillo-none.socket"));
    ASSERT_TRUE(instance.listen(&QuilloApplicationDelegate::openLaunchRequest));
    writeFile(QStringLiteral("handed.md"), "# Handed over\n");
    // The untitled document of a launch without files gives way to the first file opened, also
    // when a later launch hands it over.
    platform::Error error;
    QuilloDocument* untitled = QuilloApplicationDelegate::openLaunchDocument(&error);
    ASSERT_NE(untitled, nullptr) << error.localizedDescription().toStdString();

    QProcess second;
    second.setProcessEnvironment(environment);
    second.setWorkingDirectory(QFileInfo(path(QStringLiteral("handed.md"))).absolutePath());
    second.start(QStringLiteral(QUILLO_PROGRAM), {QStringLiteral("handed.md")});
    // The hand-over is answered from this process's event loop, which the wait keeps turning.
    ASSERT_TRUE(testsupport::waitUntil([&] { return second.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

    ASSERT_TRUE(testsupport::waitUntil([&] { return !documents().front()->fileURL().isEmpty(); }, 20000));
    ASSERT_EQ(documents().size(), 1);
    EXPECT_EQ(documents().front()->fileURL(), QUrl::fromLocalFile(path(QStringLiteral("handed.md"))));
    EXPECT_EQ(text(documents().front()), QStringLiteral("# Handed over\n"));
}

// A later launch that hands over a pipe, a socket or a folder ends at once; here the user is
// told why the file did not open, and the open window goes on taking keys.
TEST_F(RunningInstance, HandedOverPipesSocketsAndFoldersAreRefusedWithTheirKind)
{
    QTemporaryDir root;
    const QProcessEnvironment environment = privateEnvironment(root.path());
    SingleInstance instance(root.path() + QStringLiteral("/run/org.quillo.Quillo-none.socket"));
    ASSERT_TRUE(instance.listen(&QuilloApplicationDelegate::openLaunchRequest));
    platform::Error error;
    QuilloDocument* untitled = QuilloApplicationDelegate::openLaunchDocument(&error);
    ASSERT_NE(untitled, nullptr) << error.localizedDescription().toStdString();
    activate(untitled);

    struct Case {
        const char* name;
        journey::SpecialFile kind;
        const char* reason;
    } cases[] = {
        {"pipe.md", journey::SpecialFile::Pipe, "because it is a named pipe, not a regular file."},
        {"socket.md", journey::SpecialFile::Socket, "because it is a socket, not a regular file."},
        {"folder.md", journey::SpecialFile::Folder, "because it is a folder."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(journey::makeSpecialFile(c.kind, path(QLatin1String(c.name))));
        const QString reason = QStringLiteral("%1: The file \u201c%1\u201d couldn\u2019t be opened %2")
                                   .arg(QLatin1String(c.name), QLatin1String(c.reason));
        journey::DialogAnswerer answers;
        answers.thenClick(QMessageBox::Ok);
        QProcess second;
        second.setProcessEnvironment(environment);
        second.setWorkingDirectory(QFileInfo(path(QLatin1String(c.name))).absolutePath());
        second.start(QStringLiteral(QUILLO_PROGRAM), {QLatin1String(c.name)});
        ASSERT_TRUE(testsupport::waitUntil([&] { return second.state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        ASSERT_TRUE(testsupport::waitUntil([&] { return answers.allAnswered(); }, 20000));
        EXPECT_EQ(answers.seen, QStringList{reason});
        ASSERT_EQ(documents().size(), 1);
        type(untitled, QStringLiteral("ok"));
        EXPECT_TRUE(text(untitled).endsWith(QStringLiteral("ok")));
    }
}

// The crash this guards against: a question about a handed-over file used to run inside the
// socket's read signal, so the launch waited for the answer, gave up after 30 seconds and
// started an instance of its own; and when the user answered after it had gone, the socket was
// deleted beneath the signal still running. Now the launch ends at once, before any question is
// answered, and the answer, given afterwards, is carried out here as for any file.
TEST_F(RunningInstance, AQuestionForAHandedOverFileIsAnsweredAfterTheLaunchHasEnded)
{
    QTemporaryDir root;
    const QProcessEnvironment environment = privateEnvironment(root.path());
    SingleInstance instance(root.path() + QStringLiteral("/run/org.quillo.Quillo-none.socket"));
    ASSERT_TRUE(instance.listen(&QuilloApplicationDelegate::openLaunchRequest));
    platform::Error error;
    QuilloDocument* untitled = QuilloApplicationDelegate::openLaunchDocument(&error);
    ASSERT_NE(untitled, nullptr) << error.localizedDescription().toStdString();
    activate(untitled);
    type(untitled, QStringLiteral("unsaved words"));

    // Bytes that no text encoding reads; the large one is read with the opening window first.
    const auto notText = [](qsizetype size) {
        QByteArray bytes(size, 'a');
        for (qsizetype i = 0; i < size; i += 512)
            bytes[i] = '\0';
        return bytes;
    };
    const struct {
        const char* name;
        qsizetype size;
        const char* answer;
        bool opens;
    } cases[] = {
        {"binary.md", 4096, "Open Anyway", true},
        {"declined.md", 4096, "Cancel", false},
        {"large-binary.md", 3 * 1024 * 1024, "Open Anyway", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QLatin1String(c.name);
        writeFile(name, notText(c.size));
        const qsizetype before = documents().size();
        QProcess second;
        second.setProcessEnvironment(environment);
        second.setWorkingDirectory(QFileInfo(path(name)).absolutePath());
        second.start(QStringLiteral(QUILLO_PROGRAM), {name});
        // The question comes up here while the launch ends on its own, told that its file
        // arrived; the answer is given once it has ended. The question runs an event loop of its
        // own, so it is answered from a timer, as the user's click would come in.
        QString asked;
        bool endedBeforeTheAnswer = false;
        QElapsedTimer sinceAsked;
        QTimer answerer;
        answerer.setInterval(20);
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!question || !question->isVisible() || !asked.isNull())
                return;
            if (!sinceAsked.isValid())
                sinceAsked.start();
            endedBeforeTheAnswer = second.state() == QProcess::NotRunning;
            // Waits for the launch to end, though never past the time it once gave up after.
            if (!endedBeforeTheAnswer && sinceAsked.elapsed() < 25000)
                return;
            asked = question->text();
            for (QAbstractButton* button : question->buttons())
                if (journey::plainTitle(button->text()) == QLatin1String(c.answer))
                    button->click();
        });
        answerer.start();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return !asked.isNull() && !QApplication::activeModalWidget() && second.state() == QProcess::NotRunning; },
            60000));
        answerer.stop();
        EXPECT_TRUE(endedBeforeTheAnswer);
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_FALSE(second.readAllStandardError().contains("did not answer"));
        EXPECT_EQ(asked, QStringLiteral("\u201c%1\u201d doesn\u2019t look like a text file.").arg(name));
        QCoreApplication::processEvents();
        EXPECT_EQ(documents().size(), before + (c.opens ? 1 : 0));
        if (c.opens) {
            EXPECT_EQ(documents().front()->fileURL(), QUrl::fromLocalFile(path(name)));
            EXPECT_TRUE(documents().front()->isNotText());
        }
        EXPECT_TRUE(text(untitled).endsWith(QStringLiteral("unsaved words")));
    }
}

} // namespace
