#pragma once
// Small helpers shared by the Qt test executables.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <functional>

namespace testsupport {

// Spins the event loop until the condition holds or the time runs out; returns the condition.
inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = 5000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// One object of the type for the rest of the test process, made on first use. It goes when the
// application object goes, while Qt's backends (TLS, say) are still there for its destructor.
template <class T>
T& untilTheApplicationEnds()
{
    static T* object = nullptr;
    if (!object) {
        object = new T;
        qAddPostRoutine([] {
            delete object;
            object = nullptr;
        });
    }
    return *object;
}

} // namespace testsupport
