#pragma once
// Tests that need a process of their own (a session bus fixed for the life of a process, a
// process the test may see die) run the same test again in a child process, with a role that
// tells the child what to do.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

namespace testsupport {

// The role this process plays for the current test, from the variable; empty in the parent.
inline QString childTestRole(const char* variable = "QUILLO_TEST_CHILD")
{
    return qEnvironmentVariable(variable);
}

// Runs the current test again in a child with the role set in the variable; the program and
// arguments may wrap the test program. Fails the test unless the child ends normally with its
// one test passed.
inline void runTestInChild(const QString& role, QProcessEnvironment environment, const QString& program,
                           QStringList arguments, int milliseconds, const char* variable = "QUILLO_TEST_CHILD")
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    arguments << QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QString::fromLatin1(test->test_suite_name()), QString::fromLatin1(test->name()));
    environment.insert(QString::fromLatin1(variable), role);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(program, arguments);
    ASSERT_TRUE(child.waitForFinished(milliseconds));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

} // namespace testsupport
