// The web engine's helper processes and a logout: a desktop logout sends SIGTERM to the
// application's whole process group, and the application stays to ask about unsaved documents.
// And the launcher's variables, which are for those helpers alone.

#include "export/QuilloWordFileExport.h"
#include "export/WebEngineProcesses.h"
#include "support/ChildTest.h"
#include "support/TestSupport.h"
#include "support/WebPageSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "editor/rtf/LibreOfficeConversion.h"
#include "platform/ChildEnvironment.h"

#include <QTemporaryDir>
#include <QWebEnginePage>

#include <atomic>
#include <chrono>
#include <csignal>
#include <optional>
#include <thread>

#include <unistd.h>

namespace {

volatile std::sig_atomic_t signalsReceived = 0;

// Loads a small page and waits for the end of its load: its success, or nothing on a time-out.
std::optional<bool> loadPage(QWebEnginePage& page)
{
    std::optional<bool> finished;
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool ok) { finished = ok; });
    page.setHtml(QStringLiteral("<!DOCTYPE html><html><body><p>Words</p></body></html>"));
    testsupport::waitUntil([&] { return finished.has_value(); }, 60000);
    return finished;
}

bool isRunning(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// Whether a process other than this one is still in this process's group: a helper the engine has
// just forked, before the launcher has given it a session of its own. A signal to the group ends
// such a process whatever the launcher does, so the test sends its signal outside that moment.
bool anotherProcessInThisGroup()
{
    const pid_t group = ::getpgrp();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number || pid == ::getpid())
            continue;
        QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = file.readAll();
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields[0] != "Z" && fields[2].toInt() == group)
            return true;
    }
    return false;
}

} // namespace

// The helpers start through the launcher, in a session of their own, so the signal leaves them
// running. It once ended them: a page shown before the signal went blank and pages made after it
// got no renderer; and when the signal came while the engine started, with the sandbox on, the
// helper that ended before it had answered made the engine stop the whole application on a failed
// check (SIGTRAP). Here the signal comes as the engine's first helper exists, and again with a
// page shown. The test runs in a child process that leads a process group of its own, as a
// session's program does, and takes SIGTERM as the application does: it stays.
TEST(WebEngineProcesses, ALogoutSignalToTheProcessGroupLeavesTheEngineHelpersRunning)
{
    if (testsupport::childTestRole().isEmpty()) {
        testsupport::runTestInChild(QStringLiteral("session"), QProcessEnvironment::systemEnvironment(),
                                    QCoreApplication::applicationFilePath(), {}, 180000);
        return;
    }
    ASSERT_EQ(::setpgid(0, 0), 0);
    ASSERT_EQ(::getpgrp(), ::getpid()) << "the signal below must reach this group only";
    struct sigaction action {};
    action.sa_handler = [](int) { signalsReceived = signalsReceived + 1; };
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ASSERT_EQ(::sigaction(SIGTERM, &action, nullptr), 0);
    qunsetenv("QTWEBENGINEPROCESS_PATH");
    ASSERT_TRUE(WebEngineProcesses::startHelpersThroughLauncher({QStringLiteral(QUILLO_TEST_LAUNCHER_DIR)}));

    // The engine starts with the first page, on this thread; the signal comes from another one
    // the moment the first helper exists (and no other is between its start and its own session).
    std::atomic<bool> signalled = false;
    std::atomic<bool> stop = false;
    std::thread logout([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!stop && std::chrono::steady_clock::now() < end) {
            if (!websupport::engineHelperProcesses().isEmpty() && !anotherProcessInThisGroup()) {
                ::kill(0, SIGTERM);
                signalled = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    QWebEnginePage first;
    const std::optional<bool> firstLoaded = loadPage(first);
    stop = true;
    logout.join();
    ASSERT_TRUE(signalled) << "no engine helper appeared";
    ASSERT_TRUE(testsupport::waitUntil([] { return signalsReceived >= 1; }, 5000));
    ASSERT_EQ(firstLoaded, std::optional<bool>(true));
    const QList<pid_t> helpers = websupport::engineHelperProcesses();
    ASSERT_FALSE(helpers.isEmpty());
    for (const pid_t helper : helpers)
        EXPECT_NE(::getpgid(helper), ::getpgrp()) << "helper " << helper << " is in the application's group";
    const qint64 renderer = first.renderProcessPid();
    EXPECT_TRUE(isRunning(renderer));

    // Again with the page shown: its renderer stays, and a new page loads.
    bool rendererEnded = false;
    QObject::connect(&first, &QWebEnginePage::renderProcessTerminated, [&] { rendererEnded = true; });
    testsupport::waitUntil([] { return !anotherProcessInThisGroup(); }, 5000);
    ::kill(0, SIGTERM);
    ASSERT_TRUE(testsupport::waitUntil([] { return signalsReceived >= 2; }, 5000));
    testsupport::waitUntil([] { return false; }, 1000);
    EXPECT_FALSE(rendererEnded);
    EXPECT_TRUE(isRunning(renderer));
    QWebEnginePage second;
    EXPECT_EQ(loadPage(second), std::optional<bool>(true));
    EXPECT_TRUE(isRunning(second.renderProcessPid()));
}

// The launcher's variables point the web engine's helpers at Quillo's launcher and its Qt helper
// program. A program the application starts for the user (LibreOffice for a Word export or a
// document it reads, the desktop's opener for a link, and what those start) gets the environment
// the user started Quillo with, so that a browser built on another Qt never picks up our helper.
// The test runs in a child process, since it sets the variables in its own environment as the
// application does at its start.
TEST(WebEngineProcesses, ProgramsTheApplicationStartsSeeNoneOfTheLaunchersVariables)
{
    if (testsupport::childTestRole().isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QTWEBENGINEPROCESS_PATH"));
        environment.remove(QStringLiteral("QUILLO_WEBENGINE_PROCESS"));
        environment.insert(QStringLiteral("QUILLO_USER_SETTING"), QStringLiteral("kept"));
        testsupport::runTestInChild(QStringLiteral("environment"), environment, QCoreApplication::applicationFilePath(), {},
                                    120000);
        return;
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Each stand-in writes the environment it was given, one variable a line, into its own file.
    const auto standIn = [&](const QString& name, const QByteArray& rest) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Written whole, then put in place: the opener runs on its own, and the test reads when
        // the file appears.
        const QByteArray target = QFile::encodeName(folder.filePath(name + QStringLiteral(".env")));
        file.write("#!/bin/sh\nenv > '" + target + ".part' && mv '" + target + ".part' '" + target + "'\n" + rest);
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    };
    const auto seen = [&](const QString& name) {
        QFile file(folder.filePath(name + QStringLiteral(".env")));
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n')) : QStringList();
    };
    const QString reader = standIn(QStringLiteral("reader-office"), "exit 1\n");
    const QString converter = standIn(QStringLiteral("word-office"), "exit 1\n");
    standIn(QStringLiteral("xdg-open"), "");
    qputenv("PATH", QFile::encodeName(folder.path()) + ':' + qgetenv("PATH"));

    ASSERT_TRUE(WebEngineProcesses::startHelpersThroughLauncher({QStringLiteral(QUILLO_TEST_LAUNCHER_DIR)}));
    // The application's own environment has them, for the engine's helpers.
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("QTWEBENGINEPROCESS_PATH"));
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("QUILLO_WEBENGINE_PROCESS"));

    // A document read through LibreOffice, on a background thread as the readers do.
    LibreOfficeConversion::setProgram(reader);
    platform::Error error;
    EXPECT_FALSE(LibreOfficeConversion::convert("{\\rtf1 x}", QStringLiteral("rtf"), QStringLiteral("Rich Text Format"),
                                                QStringLiteral("html"), &error, 20000));
    LibreOfficeConversion::setProgram(QString());
    // A Word export.
    QuilloWordFileExport::setConverterProgram(converter);
    QuilloWordFileExport word;
    bool exported = false;
    word.exportStringToWordData(QStringLiteral("<p>x</p>"), [&](std::optional<QByteArray>, std::optional<platform::Error>) {
        exported = true;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return exported; }, 20000));
    QuilloWordFileExport::setConverterProgram(QString());
    // A link opened on the desktop.
    ASSERT_TRUE(platform::openWithDesktop(QUrl(QStringLiteral("https://example.com/page"))));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !seen(QStringLiteral("xdg-open")).isEmpty(); }, 20000));

    for (const QString& program : {QStringLiteral("reader-office"), QStringLiteral("word-office"), QStringLiteral("xdg-open")}) {
        SCOPED_TRACE(program.toStdString());
        const QStringList variables = seen(program);
        ASSERT_FALSE(variables.isEmpty());
        EXPECT_TRUE(variables.contains(QStringLiteral("QUILLO_USER_SETTING=kept")));
        for (const QString& variable : variables) {
            EXPECT_FALSE(variable.startsWith(QStringLiteral("QTWEBENGINEPROCESS_PATH="))) << variable.toStdString();
            EXPECT_FALSE(variable.startsWith(QStringLiteral("QUILLO_WEBENGINE_PROCESS="))) << variable.toStdString();
        }
    }
}
