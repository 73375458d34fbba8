#pragma once
// Keyring tests that need a session bus or a keyring of their own run the same test again in a
// child process: the session bus is fixed for the life of a process.

#include "ChildTest.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <utility>

namespace testsupport {

// The role this process plays for the current test; empty in the parent.
inline QString keyringChildRole()
{
    return childTestRole("QUILLO_KEYRING_CHILD");
}

// Runs the current test again in a child with the role set; the program and arguments may wrap
// the test program. Fails the test unless the child's one test passes.
inline void runKeyringChild(const QString& role, QProcessEnvironment environment, const QString& program,
                            QStringList arguments, int milliseconds)
{
    runTestInChild(role, std::move(environment), program, std::move(arguments), milliseconds, "QUILLO_KEYRING_CHILD");
}

// Runs the current test on a bus and keyring of its own: once as "store", which stores what the
// test needs, then, with the keyring locked as a user locks it, as "locked".
inline void runWithLockedKeyring(QProcessEnvironment environment, int milliseconds)
{
    QTemporaryDir keyrings;
    ASSERT_TRUE(keyrings.isValid());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), keyrings.path());
    const QString script = QStringLiteral(
        "echo -n 'pw' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; "
        "QUILLO_KEYRING_CHILD=store \"$0\" \"$@\" >/dev/null 2>&1 || exit 3; "
        "gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets "
        "--method org.freedesktop.Secret.Service.Lock \"['/org/freedesktop/secrets/aliases/default']\" >/dev/null || exit 4; "
        "exec \"$0\" \"$@\"");
    runKeyringChild(QStringLiteral("locked"), environment, QStringLiteral("dbus-run-session"),
                    {QStringLiteral("--"), QStringLiteral("bash"), QStringLiteral("-c"), script,
                     QCoreApplication::applicationFilePath()},
                    milliseconds);
}

} // namespace testsupport
