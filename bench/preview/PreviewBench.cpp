// How long the preview of a large document takes from the command to a page that is ready: the
// first screen painted at the editor's place and the whole page scrollable to its end. The
// document is opened in the real window, scrolled to a place, and the preview is asked for as
// Ctrl+R asks for it; then the preview is dismissed and asked for again, RUNS times.
//
// Besides the wall time from the command it prints where the time goes: the conversion steps
// on their own (engine, theme, page bytes), the steps of the showing (editor fade, render, page
// load, the scroll to the editor's place, the first painted frame there, a jump to the last
// block), the page's own timings, and the memory of this process and of the web engine's
// helpers with the preview open.
//
// The window rests 5 s after opening, as before a user's first command.
//
// Usage: preview_bench [path/to/node-api.md] [RUNS] [FRACTION]
//   FRACTION: where the editor is scrolled to before the preview, 0 to 1 (default 0.4).
// Runs on the display in DISPLAY (xcb) or, without one, offscreen.

#include "../support/AppBench.h"

#include "app/windowing/DocumentViewController.h"
#include "editor/view/TextView.h"
#include "engine/markdown.hpp"
#include "export/ExportWebPage.h"
#include "export/MarkdownPreviewController.h"
#include "export/QuilloEngineRenderer.h"
#include "export/QuilloExportThemeVariants.h"
#include "platform/NotificationCenter.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTimer>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

using appbench::waitUntil;

double ms(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e6; }

// Best of a few calls of a step, in milliseconds.
template<typename F>
double best(int runs, F&& step)
{
    double fastest = 1e18;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        fastest = std::min(fastest, ms(timer));
    }
    return fastest;
}

// The conversion steps of one render, each on its own.
void conversionSteps(const QString& text)
{
    QByteArray utf8;
    std::string html;
    QString page;
    const double toUtf8 = best(3, [&] { utf8 = text.toUtf8(); });
    const quint64 options = QuilloEngineRenderer::optionsForSource(utf8);
    const double engine = best(3, [&] {
        html = markdown::convert_markdown_text(std::string_view(utf8.constData(), size_t(utf8.size())), options, 1);
    });
    QString decoded;
    const double decode = best(3, [&] {
        QStringDecoder decoder(QStringDecoder::Utf8);
        decoded = decoder.decode(QByteArrayView(html.data(), qsizetype(html.size())));
    });
    QuilloPreviewExportTheme theme;
    theme.setExportAttributes({{ExportAttribute::ContentWidth, 610}});
    const double themed = best(3, [&] { page = theme.stringByAddingThemeToString(decoded).value_or(QString()); });
    const double pageBytes = best(3, [&] { (void)page.toUtf8(); });
    std::printf("conversion steps (best of 3, main thread): text to UTF-8 %.0f ms, engine %.0f ms (%.1f MB HTML), "
                "HTML to text %.0f ms, theme %.0f ms, page to UTF-8 %.0f ms\n",
                toUtf8, engine, html.size() / 1e6, decode, themed, pageBytes);
}

// Runs one of the app's scripts in the page and waits for its answer.
QVariant evaluate(ExportWebPage* page, const QString& script)
{
    QVariant result;
    bool done = false;
    QPointer<ExportWebPage> guard(page);
    page->runApplicationScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    waitUntil([&] { return done || !guard; }, 60000);
    return result;
}

struct Showing {
    double fadeOut = 0;     // the editor's fade-out has ended: the preview takes the text
    double loadStart = 0;   // the rendered page goes to the web view
    double loaded = 0;      // the page has loaded (parsed)
    double scrolled = 0;    // the page stands at the editor's place
    double painted = 0;     // a frame has been drawn there
    double onScreen = -1;   // the page stands on the screen itself (a real display only; -1: never)
    double appeared = 0;    // the fade-in has ended
    double endReached = 0;  // after a jump to the end, the last block is laid out on screen
    double wrapperHeight = 0;
    double scrollTop = 0;
    double lastBlockTop = 0;
    double forcedLayout = -1;  // the page's first full layout, forced by the readiness script
    double mainCpu = 0;        // CPU time of this process and of the helpers over the showing
    double helperCpu = 0;
    QJsonObject pageTimings;
    double commandEpoch = 0;
    QString stalls;
    // A time of the page's own timeline, in ms from the command.
    double pageTime(double sincePageOrigin) const
    {
        return pageTimings.value(QStringLiteral("origin")).toDouble() - commandEpoch + sincePageOrigin;
    }
};

// Waits for a frame to be drawn: the second animation frame after a request has one before it.
bool waitForFrame(ExportWebPage* page)
{
    evaluate(page, QStringLiteral("window.__frames = 0; requestAnimationFrame(() => requestAnimationFrame(() => "
                                  "{ window.__frames = 2; })); 0"));
    return waitUntil([&] {
        if (evaluate(page, QStringLiteral("window.__frames")).toInt() == 2)
            return true;
        appbench::spin(5);
        return false;
    });
}

// Whether the screen shows text where the web view stands: read back from the display, so a page
// that the engine drew but the window never showed counts as not drawn. Waits up to 30 s.
double pageOnScreen(QWidget* webView, const QElapsedTimer& clock)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !webView)
        return -1;
    const auto drawn = [&] {
        const QRect area(webView->mapToGlobal(QPoint(40, 20)), webView->size() - QSize(80, 40));
        const QImage image = webView->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        if (image.isNull())
            return false;
        double sum = 0, squares = 0;
        qint64 count = 0;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2) {
                const double g = qGray(image.pixel(x, y));
                sum += g;
                squares += g * g;
                ++count;
            }
        const double mean = sum / std::max<qint64>(count, 1);
        return squares / std::max<qint64>(count, 1) - mean * mean > 12.0 * 12.0;
    };
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000) {
        if (drawn())
            return ms(clock);
        appbench::spin(50);
    }
    return -1;
}

Showing show(QuilloDocument* document, double fraction)
{
    DocumentWindowController* window = appbench::Application::controller(document);
    DocumentViewController* viewController = window->documentViewController();
    TextView* editor = window->textView();
    QScrollBar* bar = editor->verticalScrollBar();
    bar->setValue(int(bar->maximum() * fraction));
    appbench::settle(300);

    Showing showing;
    QElapsedTimer clock;
    auto& center = platform::NotificationCenter::defaultCenter();
    bool stopped = false;
    bool appeared = false;
    auto willStart = center.addObserver(PreviewNotification::WillStartLoading, nullptr,
                                        [&](const platform::Notification&) { showing.fadeOut = ms(clock); });
    QPointer<ExportWebPage> page;
    auto didStop = center.addObserver(PreviewNotification::DidStopLoading, nullptr, [&](const platform::Notification&) {
        showing.loaded = ms(clock);
        stopped = true;
        // Queued before the preview's own readiness script, so it pays for the first layout.
        if (page)
            page->runApplicationScript(QStringLiteral("(function() { var t = performance.now(); "
                                                      "document.getElementById('wrapper').scrollHeight; "
                                                      "return performance.now() - t; })()"),
                                       [&](const QVariant& v) { showing.forcedLayout = v.toDouble(); });
    });
    auto didAppear = center.addObserver(PreviewNotification::DidAppear, nullptr, [&](const platform::Notification&) {
        showing.appeared = ms(clock);
        appeared = true;
    });

    const double mainCpuBefore = appbench::cpuMs(QCoreApplication::applicationPid());
    const double helperCpuBefore = appbench::helperMemory().cpuMs;
    // Stalls of the main thread (the browser's UI thread too) over the showing.
    QTimer lag;
    QElapsedTimer beat;
    lag.setInterval(5);
    QObject::connect(&lag, &QTimer::timeout, [&] {
        const double gap = ms(beat);
        if (gap > 100)
            showing.stalls += QStringLiteral(" %1@%2").arg(gap, 0, 'f', 0).arg(ms(clock) - gap, 0, 'f', 0);
        beat.restart();
    });
    beat.start();
    lag.start();
    clock.start();
    showing.commandEpoch = double(QDateTime::currentMSecsSinceEpoch());
    window->presentMarkdownPreview();
    waitUntil([&] { return viewController->previewController() && viewController->previewController()->page(); });
    page = viewController->previewController()->page();
    QObject::connect(page, &QWebEnginePage::loadStarted, page, [&] { showing.loadStart = ms(clock); });
    {
        // The renderer's long tasks, for the breakdown of its time.
        QWebEngineScript tasks;
        tasks.setName(QStringLiteral("bench-long-tasks"));
        tasks.setWorldId(QWebEngineScript::ApplicationWorld);
        tasks.setInjectionPoint(QWebEngineScript::DocumentCreation);
        tasks.setSourceCode(QStringLiteral("window.__tasks = []; new PerformanceObserver(l => l.getEntries().forEach("
                                           "e => window.__tasks.push([Math.round(e.startTime), Math.round(e.duration)])))"
                                           ".observe({entryTypes: ['longtask']});"));
        page->scripts().insert(tasks);
    }
    // The preview scrolls itself once its document is read (its pictures may still be loading);
    // its place is set when the wrapper has moved (or, when the editor stood at the top, once the
    // page has loaded).
    const QString top = QStringLiteral("document.getElementById('wrapper').scrollTop");
    if (fraction > 0) {
        waitUntil([&] {
            if (evaluate(page, top).toDouble() > 0)
                return true;
            appbench::spin(10);
            return false;
        }, 120000);
    } else if (!waitUntil([&] { return stopped; }, 120000)) {
        std::fprintf(stderr, "the page did not load\n");
    }
    showing.scrolled = ms(clock);
    waitForFrame(page);
    showing.painted = ms(clock);
    showing.onScreen = pageOnScreen(viewController->previewController()->webView(), clock);
    showing.scrollTop = evaluate(page, top).toDouble();
    waitUntil([&] { return appeared; });
    if (!waitUntil([&] { return stopped; }, 120000))
        std::fprintf(stderr, "the page did not load\n");
    showing.mainCpu = appbench::cpuMs(QCoreApplication::applicationPid()) - mainCpuBefore;
    showing.helperCpu = appbench::helperMemory().cpuMs - helperCpuBefore;

    // The end of the page: jump there and wait until the last block stands in the view.
    QElapsedTimer jump;
    jump.start();
    evaluate(page, QStringLiteral("var w = document.getElementById('wrapper'); w.scrollTop = w.scrollHeight; 0"));
    const QString lastInView = QStringLiteral(
        "(function() { var w = document.getElementById('wrapper'); var last = document.getElementById('content').lastElementChild;"
        " while (last.classList.contains('quillo-blocks') && last.lastElementChild) last = last.lastElementChild;"
        " var r = last.getBoundingClientRect(); return r.height > 0 && r.top < w.clientHeight ? r.top + w.scrollTop : -1; })()");
    waitUntil([&] {
        if ((showing.lastBlockTop = evaluate(page, lastInView).toDouble()) >= 0)
            return true;
        appbench::spin(10);
        return false;
    });
    waitForFrame(page);
    showing.endReached = ms(jump);
    showing.wrapperHeight = evaluate(page, QStringLiteral("document.getElementById('wrapper').scrollHeight")).toDouble();

    const QVariant timings = evaluate(
        page, QStringLiteral("JSON.stringify({tasks: window.__tasks, origin: performance.timeOrigin, nav: performance.getEntriesByType('navigation')[0], "
                             "paint: performance.getEntriesByType('paint')})"));
    showing.pageTimings = QJsonDocument::fromJson(timings.toString().toUtf8()).object();

    center.removeObserver(willStart);
    center.removeObserver(didStop);
    center.removeObserver(didAppear);
    return showing;
}

void dismiss(QuilloDocument* document)
{
    DocumentWindowController* window = appbench::Application::controller(document);
    window->documentViewController()->dismissMarkdownPreview();
    waitUntil([&] { return !window->documentViewController()->isInPreview(); });
    appbench::settle(500);
}

} // namespace

int main(int argc, char** argv)
{
    auto settings = appbench::privateSettings();
    QApplication app(argc, argv);
    const QString path = appbench::corpusPath(argc, argv);
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    const double fraction = argc > 3 ? std::clamp(atof(argv[3]), 0.0, 1.0) : 0.4;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    std::printf("%s: %.1f MB, %lld UTF-16 units; platform %s; load average %s\n", qPrintable(QFileInfo(path).fileName()),
                QFileInfo(path).size() / 1e6, (long long)text.size(), qPrintable(QGuiApplication::platformName()),
                qPrintable(appbench::loadAverage()));
    conversionSteps(text);

    appbench::Application application;
    QuilloDocument* document = application.open(path);
    if (!document)
        return 1;
    // As a user would: the window rests a few seconds before the first command (long enough
    // for the web engine to start ahead of it).
    appbench::settle(5000);
    {
        const appbench::HelperMemory helpers = appbench::helperMemory();
        std::printf("before the first showing: main process %.0f MB resident; %d web engine helpers %.0f MB resident, "
                    "%.0f MB proportional\n",
                    appbench::residentMB(), helpers.processes, helpers.residentMB, helpers.proportionalMB);
    }
    std::printf("editor scrolled to %.0f%% of the text; times in ms from the command\n", fraction * 100);
    std::printf("%4s %8s %8s %8s %8s %8s %8s %8s | %8s %10s | %8s %8s %8s %8s %8s %8s | %7s %7s %7s\n", "run", "fadeOut",
                "toPage", "loaded", "scrolled", "painted", "onScreen", "appeared", "toEnd", "pageHeight", "navStart", "received",
                "parsed", "complete", "loadEnd", "1stPaint", "layout", "mainCPU", "webCPU");
    std::vector<double> ready;
    std::vector<double> onScreen;
    for (int run = 1; run <= runs; ++run) {
        const Showing s = show(document, fraction);
        const QJsonObject nav = s.pageTimings.value(QStringLiteral("nav")).toObject();
        auto at = [&](const char* key) { return s.pageTime(nav.value(QLatin1String(key)).toDouble()); };
        double firstPaint = 0;
        for (const QJsonValue& entry : s.pageTimings.value(QStringLiteral("paint")).toArray())
            if (entry.toObject().value(QStringLiteral("name")).toString() == QLatin1String("first-contentful-paint"))
                firstPaint = s.pageTime(entry.toObject().value(QStringLiteral("startTime")).toDouble());
        std::printf("%4d %8.0f %8.0f %8.0f %8.0f %8.0f %8.0f %8.0f | %8.0f %10.0f | %8.0f %8.0f %8.0f %8.0f %8.0f %8.0f | %7.0f "
                    "%7.0f %7.0f\n",
                    run, s.fadeOut, s.loadStart, s.loaded, s.scrolled, s.painted, s.onScreen, s.appeared, s.endReached, s.wrapperHeight,
                    at("startTime"), at("responseEnd"), at("domInteractive"), at("domComplete"), at("loadEventEnd"),
                    firstPaint, s.forcedLayout, s.mainCpu, s.helperCpu);
        ready.push_back(s.painted + s.endReached);
        onScreen.push_back(s.onScreen);
        QString tasks;
        for (const QJsonValue& t : s.pageTimings.value(QStringLiteral("tasks")).toArray())
            if (t.toArray().at(1).toDouble() >= 100)
                tasks += QStringLiteral(" %1@%2").arg(t.toArray().at(1).toDouble()).arg(s.pageTime(t.toArray().at(0).toDouble()), 0, 'f', 0);
        std::printf("     renderer long tasks (ms@start):%s\n", qPrintable(tasks));
        if (!s.stalls.isEmpty())
            std::printf("     main thread stalls (ms@start):%s\n", qPrintable(s.stalls));
        if (run == runs) {
            const appbench::HelperMemory helpers = appbench::helperMemory();
            std::printf("preview open: main process %.0f MB resident (peak %.0f MB); %d web engine helpers %.0f MB resident, "
                        "%.0f MB proportional\n",
                        appbench::residentMB(), appbench::peakResidentMB(), helpers.processes, helpers.residentMB,
                        helpers.proportionalMB);
            std::printf("page: scrolled to %.0f of %.0f px (editor fraction %.3f), last block at %.0f px\n", s.scrollTop,
                        s.wrapperHeight, fraction, s.lastBlockTop);
        }
        dismiss(document);
    }
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        std::vector<double> later(onScreen.begin() + 1, onScreen.end());
        const auto drawnCount = std::count_if(onScreen.begin(), onScreen.end(), [](double t) { return t >= 0; });
        std::sort(later.begin(), later.end());
        std::printf("on the screen: page drawn in %d of %d showings; first showing %.0f ms, later ones median %.0f ms "
                    "(-1: not drawn within 30 s)\n",
                    int(drawnCount), int(onScreen.size()), onScreen.front(), later.empty() ? -1.0 : later[later.size() / 2]);
    }
    std::sort(ready.begin(), ready.end());
    std::printf("ready (painted at the editor's place + jump to the end): best %.0f ms, median %.0f ms; load average %s\n",
                ready.front(), ready[ready.size() / 2], qPrintable(appbench::loadAverage()));
    return 0;
}
