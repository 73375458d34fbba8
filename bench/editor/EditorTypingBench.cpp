// Cost of one typed character (storage, live counters, layout of what is visible) and of
// scrolling, on a Markdown text of about 500 KB, 5 MB and 50 MB built from a real manual.
// Usage: editor_typing_bench [path/to/node-api.md]
// Prints, per size, the time per keystroke and per scrolled page and the paragraphs laid out.

#include "../support/Corpus.h"
#include "editor/layout/QuilloLayoutManager.h"
#include "editor/text/TextCounters.h"
#include "editor/text/TextStorage.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using platform::Range;

namespace {

QString readSource(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString corpus(const QString& source, qsizetype bytes)
{
    QString text;
    while (text.size() < bytes)
        text += source;
    // Cut at a line end so the text stays well-formed Markdown.
    const qsizetype cut = text.lastIndexOf(QLatin1Char('\n'), bytes);
    return text.left(cut > 0 ? cut + 1 : bytes);
}

// One keystroke: a word and a space, then a line break now and then, as a writer types, and
// what a repaint does after it. Kept out of line, so that a profiler can count it alone
// (valgrind --tool=callgrind --toggle-collect='*typeKey*').
Q_NEVER_INLINE void typeKey(TextStorage& storage, QuilloLayoutManager& layout, int i, qsizetype& caret, QRectF& visible)
{
    const QString key = (i % 60 == 59) ? QStringLiteral("\n") : (i % 6 == 5) ? QStringLiteral(" ") : QStringLiteral("a");
    storage.replaceCharacters(Range(caret, 0), key);
    caret += key.size();
    // Lay out the visible part again.
    const QRectF caretRect = layout.insertionPointRect(caret);
    if (caretRect.bottom() > visible.bottom())
        visible.translate(0, caretRect.bottom() - visible.bottom());
    layout.ensureLayoutForRect(visible);
}

void run(const char* label, const QString& text, qsizetype sourceLength)
{
    TextStorage storage(text);
    TextCounters counters;
    counters.setAttributedString(&storage);
    storage.setTextCounters(&counters);
    QElapsedTimer timer;
    timer.start();
    counters.updateCounters();
    const double fullCountMs = timer.nsecsElapsed() / 1e6;

    QuilloLayoutManager layout;
    layout.setContainerWidth(600);
    layout.setTextStorage(&storage);
    const double viewHeight = 800;

    // The view sits in the middle of the text; the caret is in a paragraph there, the same
    // paragraph of the manual at every size (a keystroke lays its paragraph out again, and
    // paragraphs differ in length): the one after the first quarter megabyte of the copy of the
    // manual that holds the middle.
    const qsizetype copyStart = (text.size() / 2) / sourceLength * sourceLength;
    const qsizetype caretStart = text.indexOf(QLatin1Char('\n'), copyStart + 256 * 1024) + 1;
    QRectF visible = layout.insertionPointRect(caretStart);
    visible = QRectF(0, visible.y() - viewHeight / 2, 600, viewHeight);
    layout.ensureLayoutForRect(visible);

    // QUILLO_BENCH_KEYS sets another number of keystrokes, for profiling.
    const int keystrokes = std::max(2, qEnvironmentVariableIntValue("QUILLO_BENCH_KEYS") > 0
                                           ? qEnvironmentVariableIntValue("QUILLO_BENCH_KEYS")
                                           : 3000);
    const qint64 layoutsBefore = layout.layoutCount();
    qsizetype caret = caretStart;
    timer.restart();
    double firstKeyUs = 0;
    for (int i = 0; i < keystrokes; ++i) {
        if (i == 1)
            firstKeyUs = timer.nsecsElapsed() / 1e3;
        typeKey(storage, layout, i, caret, visible);
    }
    // The first keystroke also moves the text's gap and the block list's gap from where the
    // text was read to the caret: a one-time cost in proportion to that distance. It is shown
    // on its own; the cost per keystroke is that of the others.
    const double perKeyUs = (timer.nsecsElapsed() / 1e3 - firstKeyUs) / (keystrokes - 1);
    const double layoutsPerKey = double(layout.layoutCount() - layoutsBefore) / keystrokes;

    // Backspaces, which go through the same paths.
    timer.restart();
    for (int i = 0; i < 1000; ++i) {
        storage.replaceCharacters(Range(caret - 1, 1), QString());
        --caret;
        layout.ensureLayoutForRect(visible);
    }
    const double perBackspaceUs = timer.nsecsElapsed() / 1e3 / 1000;

    // Scrolling: page after page from the top, then a jump to the end.
    QuilloLayoutManager fresh;
    fresh.setContainerWidth(600);
    fresh.setTextStorage(&storage);
    const int pages = 200;
    timer.restart();
    for (int page = 0; page < pages; ++page)
        fresh.ensureLayoutForRect(QRectF(0, page * viewHeight, 600, viewHeight));
    const double perPageUs = timer.nsecsElapsed() / 1e3 / pages;
    const qint64 laidOutByPaging = fresh.layoutCount();
    timer.restart();
    fresh.ensureLayoutForRect(QRectF(0, fresh.usedHeight() - viewHeight, 600, viewHeight));
    const double jumpUs = timer.nsecsElapsed() / 1e3;
    const qint64 laidOutByJump = fresh.layoutCount() - laidOutByPaging;

    std::printf("%s: %lld UTF-16 units, %lld paragraphs, %lld words\n", label, (long long)storage.length(),
                (long long)layout.paragraphCount(), (long long)counters.wordCount());
    std::printf("  full word count (once, at connection): %.1f ms\n", fullCountMs);
    std::printf("  typing: %.2f us per keystroke (storage + counters + layout), %.2f paragraphs laid out per keystroke;"
                " the first keystroke there: %.1f us\n",
                perKeyUs, layoutsPerKey, firstKeyUs);
    std::printf("  backspace: %.2f us per keystroke\n", perBackspaceUs);
    std::printf("  scrolling: %.1f us per %g-point page, %lld paragraphs laid out over %d pages; jump to the end: %.1f us, %lld paragraphs\n",
                perPageUs, viewHeight, (long long)laidOutByPaging, pages, jumpUs, (long long)laidOutByJump);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings;
    qputenv("QUILLO_SETTINGS_FILE", (settings.path() + QStringLiteral("/Quillo.conf")).toUtf8());
    QGuiApplication app(argc, argv);
    const QString path = benchcorpus::corpusPath(argc, argv);
    const QString source = readSource(path);
    if (source.size() < 512 * 1024) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }
    // QUILLO_BENCH_SIZES picks sizes ("50" for the 50 MB point alone), for profiling one of them.
    const QString sizes = qEnvironmentVariable("QUILLO_BENCH_SIZES", QStringLiteral("0.5,5,50"));
    for (const QString& size : sizes.split(QLatin1Char(','))) {
        const double megabytes = size.toDouble();
        const QString label = megabytes < 1 ? QStringLiteral("%1 KB").arg(megabytes * 1000) : QStringLiteral("%1 MB").arg(megabytes);
        run(qPrintable(label), corpus(source, qsizetype(megabytes * 1024 * 1024)), source.size());
    }
    return 0;
}
