#pragma once
// This process's memory as Linux reports it, for tests that bound what a reply costs.

#include <QByteArray>
#include <QFile>

namespace testsupport {

// A memory figure of this process in kB: "VmHWM" (the peak since the last reset) or "VmRSS";
// -1 when it cannot be read.
inline qint64 processMemoryKB(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Starts the peak ("VmHWM") again from the present resident size.
inline void resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace testsupport
