// What Markdown highlighting costs the editor after a keystroke and after a scrolled page, on
// Markdown texts of about 500 KB and 5 MB built from a real manual, in a text view on the
// offscreen platform. A pass covers only the whole lines in view, so both sizes should cost
// about the same per keystroke.
// Usage: highlight_bench [path/to/node-api.md]

#include "../support/Corpus.h"
#include "editor/attributes/MarkdownTextAttributesProcessor.h"
#include "editor/themes/QuilloThemeController.h"
#include "editor/view/TextView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>

using platform::Range;
using Op = TextInputProcessor::Operation;

namespace {

QString corpus(const QString& path, qsizetype units)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QString source = QString::fromUtf8(file.readAll());
    QString text;
    while (text.size() < units)
        text += source;
    const qsizetype cut = text.lastIndexOf(QLatin1Char('\n'), units);
    return text.left(cut > 0 ? cut + 1 : units);
}

// What the Markdown input processor hands its attribute processor.
class Forwarder : public TextInputProcessor {
public:
    Forwarder(TextView* view, TextStorage* storage)
        : attributes(std::make_unique<MarkdownTextAttributesProcessor>(view, storage))
    {
        setImplemented({Op::HandleDidChangeText, Op::HandleDidFinishFirstLayout,
                        Op::HandleTemporaryAttributesAtCharacterIndex});
    }
    void handleDidChangeText() override { attributes->handleDidChangeText(); }
    void handleDidFinishFirstLayout() override { attributes->handleDidFinishFirstLayout(); }
    TextAttributes handleTemporaryAttributesAtCharacterIndex(qsizetype index, const TextAttributes& base) override
    {
        return attributes->temporaryAttributesAtCharacterIndex(index, base);
    }
    std::unique_ptr<MarkdownTextAttributesProcessor> attributes;
};

double elapsedMs(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e6; }

void run(const char* label, const QString& text)
{
    TextStorage storage(text);
    TextView view;
    view.resize(900, 1000);
    view.setTextStorage(&storage);
    view.show();
    QuilloLayoutManager& layout = *view.layoutManager();

    QElapsedTimer timer;
    timer.start();
    auto owned = std::make_unique<Forwarder>(&view, &storage);
    MarkdownTextAttributesProcessor& processor = *owned->attributes;
    view.setInputProcessor(std::move(owned));
    const double creationMs = elapsedMs(timer);
    timer.restart();
    view.didFinishFirstLayout();
    const double firstPassMs = elapsedMs(timer);

    // The caret and the view in the middle of the text.
    qsizetype caret = text.indexOf(QLatin1Char('\n'), text.size() / 2) + 1;
    view.setSelectedRange(Range(caret, 0));
    view.scrollRangeToVisible(Range(caret, 0));
    const Range visible = view.visibleTextRange();

    // One pass alone, over the lines in view.
    const int passes = 200;
    timer.restart();
    for (int i = 0; i < passes; ++i)
        processor.runSyntaxHighlighter();
    const double passUs = timer.nsecsElapsed() / 1e3 / passes;

    // Typing: each keystroke edits the storage, fixes the typed range, runs a pass, and the
    // repaint lays the lines in view out again.
    const int keystrokes = 1000;
    const qint64 layoutsBefore = layout.layoutCount();
    double typingNs = 0;
    double repaintNs = 0;
    for (int i = 0; i < keystrokes; ++i) {
        const QString key = (i % 60 == 59) ? QStringLiteral("\n") : (i % 6 == 5) ? QStringLiteral(" ")
                           : (i % 24 == 11) ? QStringLiteral("*") : QStringLiteral("a");
        timer.restart();
        view.insertText(key);
        typingNs += timer.nsecsElapsed();
        timer.restart();
        const QSizeF inset = view.textContainerInset();
        layout.ensureLayoutForRect(view.documentVisibleRect().translated(-inset.width(), -inset.height()));
        repaintNs += timer.nsecsElapsed();
    }
    const double layoutsPerKey = double(layout.layoutCount() - layoutsBefore) / keystrokes;

    // Scrolling page by page from the middle: each page runs a pass for the lines it shows.
    QScrollBar* bar = view.verticalScrollBar();
    const int pages = 100;
    timer.restart();
    for (int page = 0; page < pages; ++page)
        bar->setValue(bar->value() + bar->pageStep());
    const double perPageUs = timer.nsecsElapsed() / 1e3 / pages;

    std::printf("%s: %lld UTF-16 units, %lld paragraphs; %lld units in view (%dx%d points)\n", label,
                (long long)storage.length(), (long long)layout.paragraphCount(), (long long)visible.length,
                view.viewport()->width(), view.viewport()->height());
    std::printf("  once per document: processor created in %.1f ms (whole text fixed), first pass %.2f ms\n",
                creationMs, firstPassMs);
    std::printf("  highlighting pass over the lines in view: %.1f us\n", passUs);
    std::printf("  keystroke (edit, fix, pass): %.1f us; lay out the view again: %.1f us; %.1f paragraphs laid out per keystroke\n",
                typingNs / 1e3 / keystrokes, repaintNs / 1e3 / keystrokes, layoutsPerKey);
    std::printf("  scrolled page (pass included): %.1f us\n", perPageUs);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings;
    qputenv("QUILLO_SETTINGS_FILE", (settings.path() + QStringLiteral("/Quillo.conf")).toUtf8());
    qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
    QApplication app(argc, argv);
    QuilloThemeController::sharedThemeController().setupLightTheme();
    const QString path = benchcorpus::corpusPath(argc, argv);
    const QString small = corpus(path, 500 * 1024);
    const QString large = corpus(path, 5 * 1024 * 1024);
    if (small.isEmpty()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }
    run("500 KB", small);
    run("5 MB", large);
    return 0;
}
