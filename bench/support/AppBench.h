#pragma once
// What the benchmarks that run the whole application share: the corpus beside the project, the
// application launched as main() launches it (settings in a temporary folder), a document opened
// in its real window, waiting on the event loop, and the memory of this process and of the web
// engine's helper processes.

#include "app/delegate/QuilloApplicationDelegate.h"
#include "app/document/QuilloDocument.h"
#include "app/document/TextDocumentController.h"
#include "app/windowing/DocumentWindow.h"
#include "app/windowing/DocumentWindowController.h"
#include "editor/settings/QuilloUserDefaults.h"

#include "Corpus.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMultiHash>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <unistd.h>
#include <functional>
#include <memory>

namespace appbench {

using benchcorpus::corpusPath;

// Settings of the run live in a temporary folder; call before the QApplication exists.
inline std::unique_ptr<QTemporaryDir> privateSettings()
{
    auto dir = std::make_unique<QTemporaryDir>();
    qputenv("QUILLO_SETTINGS_FILE", (dir->path() + QStringLiteral("/Quillo.conf")).toUtf8());
    qputenv("XDG_CONFIG_HOME", dir->path().toUtf8());
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return dir;
}

// Runs the event loop for a few milliseconds, sleeping while nothing happens (so that the
// waiting itself costs no CPU time).
inline void spin(int milliseconds = 2)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = 60000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        spin();
    }
    return true;
}

// Lets the event loop run for a while (animations, deferred deletes, idle work).
inline void settle(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        spin(5);
}

// The application as main() starts it, with no welcome window.
class Application {
public:
    Application()
    {
        QuilloUserDefaults& defaults = QuilloUserDefaults::standardUserDefaults();
        defaults.setDefaultDocumentFormat(2);
        defaults.setUseDefaultTheme(true);
        defaults.setWelcomeScreenShouldAppear(false);
        m_delegate = std::make_unique<QuilloApplicationDelegate>();
        m_delegate->applicationWillFinishLaunching();
    }
    ~Application()
    {
        TextDocumentController& documents = TextDocumentController::sharedDocumentController();
        while (!documents.documents().empty())
            documents.documents().front()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Opens a file in its window, shown at the given size.
    QuilloDocument* open(const QString& path, QSize size = QSize(1200, 900))
    {
        platform::Error error;
        QuilloDocument* document = TextDocumentController::sharedDocumentController().openDocumentWithContentsOfURL(
            QUrl::fromLocalFile(path), true, &error);
        if (!document) {
            std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(path), qPrintable(error.localizedDescription()));
            return nullptr;
        }
        DocumentWindow* window = controller(document)->documentWindow();
        window->resize(size);
        window->show();
        QApplication::setActiveWindow(window);
        QCoreApplication::processEvents();
        return document;
    }
    static DocumentWindowController* controller(QuilloDocument* document)
    {
        return dynamic_cast<DocumentWindowController*>(document->windowController());
    }

private:
    std::unique_ptr<QuilloApplicationDelegate> m_delegate;
};

// --- Memory ------------------------------------------------------------------------------------

// The number of a "Key:   123 kB" field of a /proc status-like file; 0 when absent.
inline double procNumber(const QString& path, const QByteArray& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toDouble();
    return 0;
}
// A field in kB, in MB.
inline double procField(const QString& path, const QByteArray& key) { return procNumber(path, key) / 1024.0; }

inline double residentMB() { return procField(QStringLiteral("/proc/self/status"), "VmRSS"); }
inline double peakResidentMB() { return procField(QStringLiteral("/proc/self/status"), "VmHWM"); }

// Clears the peak, so that VmHWM then reports the peak of what follows.
inline void resetPeakResident()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly))
        file.write("5");
}

// CPU time (user + system) a process has used so far, in ms.
inline double cpuMs(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = file.readAll();
    // Fields after the command name, which may hold spaces, start after its closing parenthesis.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    static const double tick = double(sysconf(_SC_CLK_TCK));
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) * 1000.0 / tick;
}

struct HelperMemory {
    int processes = 0;
    double cpuMs = 0;          // CPU time used so far by the helpers alive now
    double residentMB = 0;     // sum of resident sizes (shared pages counted in each)
    double proportionalMB = 0; // sum of proportional set sizes (shared pages split)
};

// The parent of a process, from the fields of /proc/<pid>/stat after the command name (which
// may hold spaces and parentheses, so the fields start after its last closing parenthesis).
inline qint64 parentProcess(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    return stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
}

// The web engine's helper processes: every descendant of this process (the zygote's children
// are the renderers), found in one reading of the process table.
inline HelperMemory helperMemory()
{
    QMultiHash<qint64, qint64> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (ok)
            children.insert(parentProcess(pid), pid);
    }
    HelperMemory total;
    QList<qint64> pending = children.values(QCoreApplication::applicationPid());
    while (!pending.isEmpty()) {
        const qint64 pid = pending.takeLast();
        pending.append(children.values(pid));
        ++total.processes;
        total.cpuMs += cpuMs(pid);
        total.residentMB += procField(QStringLiteral("/proc/%1/status").arg(pid), "VmRSS");
        total.proportionalMB += procField(QStringLiteral("/proc/%1/smaps_rollup").arg(pid), "Pss");
    }
    return total;
}

// The load of the machine while a figure was taken, so that a reader can weigh it.
inline QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().split(' ').value(0)) : QString();
}

} // namespace appbench
