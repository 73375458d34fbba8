// The regex facade beside QRegularExpression doing the same work over a 1 MB text:
//  - a cached match: the first match of a pattern already compiled, asked again and again
//    (the facade remembers subject and result; QRegularExpression matches anew);
//  - the first match over a range that changes every time, so that both really search;
//  - every match of a pattern;
//  - a replace-all with captures.
// Run: regex_bench [--benchmark_filter=...]. Set QUILLO_REGEX_BENCH_TEXT to a file to use it
// instead of the generated text (its first 1 MB).

#include "regex/RegexFacadeAdditions.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QRegularExpression>

using RX = RegexFacadeAdditions;
using platform::Range;

namespace {

// Times the regex facade against QRegularExpression on one text of TextUnits (1,048,576) UTF-16
// units, built once and shared by every benchmark through text(). Each pair runs the same work:
// the first match of one pattern over the whole text, the first match from a start that alternates
// between 0 and 1, every match collected as strings, and a replace-all with one capture group.
// Each benchmark reports bytes as iterations times text size times two bytes per QChar, so
// throughput compares across the pairs.
constexpr qsizetype TextUnits = 1 << 20;

// Markdown-like prose, the same on every run; one marker near the end for the first-match cases.
QString makeText()
{
    // A readable file named by the variable supplies the text, cut to TextUnits and given the
    // marker at nine tenths; if the file cannot be opened, the generated text is used.
    if (const QByteArray path = qgetenv("QUILLO_REGEX_BENCH_TEXT"); !path.isEmpty()) {
        QFile file(QString::fromLocal8Bit(path));
        if (file.open(QIODevice::ReadOnly)) {
            QString text = QString::fromUtf8(file.readAll()).left(TextUnits);
            text.insert(text.size() * 9 / 10, QStringLiteral(" order #48213 "));
            return text;
        }
    }
    static const char* const words[] = {"the", "quick", "**brown**", "fox", "jumps", "over", "lazy", "dogs",
                                        "writing", "*notes*", "in", "Markdown", "with", "`code`", "and", "links",
                                        "[here](http://example.org)", "running", "text", "editor"};
    QString text;
    text.reserve(TextUnits + 64);
    // The fixed seed makes the generated text identical on every run.
    quint32 state = 12345;
    int column = 0;
    while (text.size() < TextUnits) {
        state = state * 1664525u + 1013904223u;
        // A 32-bit linear congruential step that wraps modulo 2^32; the word is picked from bits
        // 16 and up because the low bits of such a generator repeat with short periods.
        const char* word = words[(state >> 16) % std::size(words)];
        text += QLatin1String(word);
        column += int(qstrlen(word)) + 1;
        // The column counts each word plus its space; past 70 the line breaks, and bit 8 of the
        // state chooses a blank line or a single newline.
        if (column > 70) {
            text += (state & 0x100) ? QStringLiteral("\n\n") : QStringLiteral("\n");
            column = 0;
        } else {
            text += QLatin1Char(' ');
        }
    }
    // The first truncate drops the tail of the last word. The marker then goes in at 943,718
    // (1,048,576 × 9 / 10), and the second truncate cuts its 14 units back off the end. No word
    // holds '#', so the marker is the only match of firstMatchPattern, and a first-match search
    // scans about nine tenths of the text.
    text.truncate(TextUnits);
    text.insert(TextUnits * 9 / 10, QStringLiteral(" order #48213 "));
    text.truncate(TextUnits);
    return text;
}

const QString& text()
{
    static const QString t = makeText();
    return t;
}

const QString firstMatchPattern = QStringLiteral("#(\\d+)");
const QString everyMatchPattern = QStringLiteral("\\b\\w+ing\\b");
const QString boldPattern = QStringLiteral("\\*\\*(\\w+)\\*\\*");

void setBytes(benchmark::State& state)
{
    // The figure is per benchmark run, not per match.
    state.SetBytesProcessed(state.iterations() * text().size() * qsizetype(sizeof(QChar)));
}

void BM_CachedMatch_Facade(benchmark::State& state)
{
    const QString& subject = text();
    for (auto _ : state)
        benchmark::DoNotOptimize(RX::rangeOfRegex(subject, firstMatchPattern, 1));
    setBytes(state);
}

void BM_CachedMatch_QRegularExpression(benchmark::State& state)
{
    const QString& subject = text();
    QRegularExpression re(firstMatchPattern);
    re.optimize();
    for (auto _ : state) {
        const QRegularExpressionMatch m = re.match(subject);
        benchmark::DoNotOptimize(m.capturedStart(1));
    }
    setBytes(state);
}

void BM_FreshMatch_Facade(benchmark::State& state)
{
    const QString& subject = text();
    qsizetype start = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            RX::rangeOfRegex(subject, firstMatchPattern, RXNoOptions, Range(start, -1), 1, nullptr));
        // Toggling the start makes each call ask for a different range, so neither side can reuse
        // its previous answer. Both sides still find the same marker far past either start.
        start ^= 1;
    }
    setBytes(state);
}

void BM_FreshMatch_QRegularExpression(benchmark::State& state)
{
    const QString& subject = text();
    QRegularExpression re(firstMatchPattern);
    re.optimize();
    qsizetype start = 0;
    for (auto _ : state) {
        const QRegularExpressionMatch m = re.match(subject, start);
        benchmark::DoNotOptimize(m.capturedStart(1));
        start ^= 1;
    }
    setBytes(state);
}

void BM_EveryMatch_Facade(benchmark::State& state)
{
    const QString& subject = text();
    qsizetype count = 0;
    for (auto _ : state)
        count = RX::componentsMatchedByRegex(subject, everyMatchPattern).size();
    state.counters["matches"] = double(count);
    setBytes(state);
}

void BM_EveryMatch_QRegularExpression(benchmark::State& state)
{
    const QString& subject = text();
    QRegularExpression re(everyMatchPattern);
    re.optimize();
    qsizetype count = 0;
    for (auto _ : state) {
        QStringList list;
        // Each match is copied into a list so this side does the same work as the facade, which
        // returns the matched strings.
        for (auto it = re.globalMatch(subject); it.hasNext();)
            list.append(it.next().captured(0));
        count = list.size();
    }
    state.counters["matches"] = double(count);
    setBytes(state);
}

void BM_ReplaceAll_Facade(benchmark::State& state)
{
    const QString& subject = text();
    const QString replacement = QStringLiteral("<b>$1</b>");
    qsizetype size = 0;
    for (auto _ : state)
        size = RX::stringByReplacingOccurrencesOfRegex(subject, boldPattern, replacement)->size();
    state.counters["output"] = double(size);
    setBytes(state);
}

void BM_ReplaceAll_QRegularExpression(benchmark::State& state)
{
    const QString& subject = text();
    QRegularExpression re(boldPattern);
    re.optimize();
    // QString::replace refers to captures as \1, where the facade's replacement uses $1.
    const QString replacement = QStringLiteral("<b>\\1</b>");
    qsizetype size = 0;
    for (auto _ : state) {
        // replace() works in place, so each iteration copies the subject first. Detaching that
        // shared copy costs a 2 MB copy, which counts in the time.
        QString copy = subject;
        size = copy.replace(re, replacement).size();
    }
    state.counters["output"] = double(size);
    setBytes(state);
}

} // namespace

BENCHMARK(BM_CachedMatch_Facade);
BENCHMARK(BM_CachedMatch_QRegularExpression);
BENCHMARK(BM_FreshMatch_Facade)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreshMatch_QRegularExpression)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EveryMatch_Facade)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EveryMatch_QRegularExpression)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceAll_Facade)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceAll_QRegularExpression)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
