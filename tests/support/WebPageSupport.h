#pragma once
// Web pages in tests: the app's own scripts, run apart from the page's and waited for, and the
// user's clicks, sent to the page's widget as the mouse sends them (a script's click is no
// click of the user's).

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QMouseEvent>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <csignal>
#include <unistd.h>

namespace websupport {

// Runs a script in the application world and waits for its result.
inline QVariant evaluate(QWebEnginePage* page, const QString& script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    testsupport::waitUntil([&] { return done; }, 10000);
    return result;
}

// Clicks the middle of the first element the CSS selector finds, scrolled into view first;
// false when there is no such element or the view has no page widget yet.
inline bool clickElement(QWebEngineView* view, const QString& selector)
{
    const QVariantList box = evaluate(view->page(), QStringLiteral(
        "(() => { const e = document.querySelector('%1'); if (!e) return []; e.scrollIntoView();"
        " const r = e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()")
                                                        .arg(selector)).toList();
    QWidget* surface = view->focusProxy();
    if (box.size() != 2 || !surface)
        return false;
    const QPoint at(qRound(box[0].toDouble()), qRound(box[1].toDouble()));
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, surface->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(surface, &event);
    }
    return true;
}

// The web engine's helper processes working for this process: the zygotes it started and the
// renderers they made.
inline QList<pid_t> engineHelperProcesses()
{
    const auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QHash<pid_t, pid_t> parents;
    QList<pid_t> helpers;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        const QByteArray stat = read(QStringLiteral("/proc/%1/stat").arg(pid));
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 2 || fields[0] == "Z")
            continue;
        parents.insert(pid, fields[1].toInt());
        if (read(QStringLiteral("/proc/%1/cmdline").arg(pid)).contains("QtWebEngineProcess"))
            helpers << pid;
    }
    QList<pid_t> ours;
    for (const pid_t helper : helpers) {
        pid_t up = parents.value(helper);
        while (up > 1 && up != getpid() && parents.contains(up))
            up = parents.value(up);
        if (up == getpid())
            ours << helper;
    }
    return ours;
}

// Ends them as a logout's SIGTERM to the whole process group does, and waits until they are gone.
inline bool endEngineHelperProcesses()
{
    const QList<pid_t> helpers = engineHelperProcesses();
    for (const pid_t helper : helpers)
        ::kill(helper, SIGTERM);
    return !helpers.isEmpty() && testsupport::waitUntil([] { return engineHelperProcesses().isEmpty(); }, 10000);
}

} // namespace websupport
