#pragma once
// Web pages in tests: the app's own scripts, run apart from the page's and waited for, and the
// user's clicks, sent to the page's widget as the mouse sends them (a script's click is no
// click of the user's).

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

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

} // namespace websupport
