// The web engine's helper processes and a logout: a desktop logout sends SIGTERM to the
// application's whole process group, and the application stays to ask about unsaved documents.

#include "export/WebEngineProcesses.h"
#include "support/ChildTest.h"
#include "support/TestSupport.h"
#include "support/WebPageSupport.h"

#include <gtest/gtest.h>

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
    // the moment the first helper exists.
    std::atomic<bool> signalled = false;
    std::atomic<bool> stop = false;
    std::thread logout([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!stop && std::chrono::steady_clock::now() < end) {
            if (!websupport::engineHelperProcesses().isEmpty()) {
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
    ::kill(0, SIGTERM);
    ASSERT_TRUE(testsupport::waitUntil([] { return signalsReceived >= 2; }, 5000));
    testsupport::waitUntil([] { return false; }, 1000);
    EXPECT_FALSE(rendererEnded);
    EXPECT_TRUE(isRunning(renderer));
    QWebEnginePage second;
    EXPECT_EQ(loadPage(second), std::optional<bool>(true));
    EXPECT_TRUE(isRunning(second.renderProcessPid()));
}
