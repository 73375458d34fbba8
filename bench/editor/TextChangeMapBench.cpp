// What following the caret through another program's change of a 50 MB text costs: the
// comparison of the two texts, made on the reading's worker thread, and the mapping of the
// selection, which is all the main thread does. Texts are node-api.md repeated to the size, and
// changed as other programs change files: a word replaced all through (sed 's/the /THE /g'),
// every line changed, the line endings changed, scattered edits (a checkout), every letter
// changed, and the lines in reverse order. Then texts made to cost: short lines all replaced by
// others, lines whose hashes share their low bits when hashed alike in every process, and one
// letter with a million combining marks, one of them changed. Last, texts whose cost grew faster
// than their length: every line of the text joined into one (as `paste -sd ' '` does) at 1 and
// 2 MB, and combining marks and Hangul jamo, which join into characters of any length, one in
// fifty changed, at 0.7, 1.4 and 2.8 M characters.
// Usage: text_change_map_bench [path/to/node-api.md] [megabytes] [words of the rows to run]
// Prints, per change, the comparison's CPU time on its thread, the main thread's CPU time per
// mapped selection, the pieces found and where the caret from the middle of the text went.

#include "../support/Corpus.h"
#include "ChangedCorpus.h"
#include "../support/ThreadClock.h"
#include "editor/text/TextChangeMap.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>

#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>

using platform::Range;

namespace {

using benchclock::threadCpuMs;

double wallMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

using changedcorpus::repeatedTo;
using changedcorpus::scattered;

// The rows to run: those whose label holds these words, or all.
QByteArray rowFilter;

void run(const char* label, const QString& before, const QString& after)
{
    if (!rowFilter.isEmpty() && !QByteArray(label).contains(rowFilter))
        return;
    // Built on a thread of its own, as the reading's worker builds it.
    std::unique_ptr<TextChangeMap> map;
    double compareCpu = 0;
    const double startWall = wallMs();
    std::thread worker([&] {
        const double start = threadCpuMs();
        map = std::make_unique<TextChangeMap>(before, after);
        compareCpu = threadCpuMs() - start;
    });
    worker.join();
    const double compareWall = wallMs() - startWall;

    // What the main thread does: the caret and a selection in the middle, and one over a tenth.
    const qsizetype middle = before.size() / 2;
    constexpr int rounds = 1000;
    const double start = threadCpuMs();
    Range caret, selection, wide;
    for (int i = 0; i < rounds; ++i) {
        caret = map->selection(Range(middle + i % 7, 0));
        selection = map->selection(Range(middle, 40));
        wide = map->selection(Range(middle, before.size() / 10));
    }
    const double mapCpu = (threadCpuMs() - start) / rounds;
    std::printf("%-37s compare %7.1f ms CPU (%7.1f ms wall), map %7.3f us CPU per 3 selections, %9zu pieces, "
                "%5.1f%% of the steps allowed, caret %lld -> %lld\n",
                label, compareCpu, compareWall, mapCpu * 1000, map->pieces().size(),
                100.0 * double(map->steps()) / double(TextChangeMap::stepBound(before.size(), after.size())),
                (long long)middle, (long long)map->selection(Range(middle, 0)).location);
    Q_UNUSED(caret);
    Q_UNUSED(selection);
    Q_UNUSED(wide);
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<QString> read = benchcorpus::readCorpus(argc, argv);
    if (!read)
        return 1;
    const QString& source = *read;
    const qsizetype megabytes = argc > 2 ? QByteArray(argv[2]).toLongLong() : 50;
    if (argc > 3)
        rowFilter = argv[3];
    const QString text = repeatedTo(source, megabytes * 1000 * 1000);
    std::printf("%lld characters, %lld lines\n", (long long)text.size(), (long long)text.count(QLatin1Char('\n')));

    run("sed 's/the /THE /g'", text, QString(text).replace(QStringLiteral("the "), QStringLiteral("THE ")));
    QString quoted = text;
    quoted.replace(QLatin1Char('\n'), QStringLiteral("\n> ")).prepend(QStringLiteral("> "));
    run("every line changed ('> ' before it)", text, quoted);
    run("LF to CR LF", text, QString(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
    run("scattered edits (a checkout)", text, scattered(text));
    QString shifted = text;
    for (QChar& c : shifted)
        if (c >= u'a' && c <= u'z')
            c = QChar(u'a' + (c.unicode() - u'a' + 1) % 26);
    run("every letter changed", text, shifted);
    QStringList reversed = text.split(QLatin1Char('\n'));
    std::reverse(reversed.begin(), reversed.end());
    run("lines in reverse order", text, reversed.join(QLatin1Char('\n')));
    run("nothing changed", text, QString(text));

    QString numbers;
    QString words;
    for (int i = 0; numbers.size() < text.size(); ++i) {
        numbers += QStringLiteral("%1 in\n").arg(i * 7919 % 100003);
        words += QStringLiteral("line %1 out\n").arg(i);
    }
    run("short lines all replaced", numbers, words);
    // Lines whose unseeded hashes share their low 11 bits: the first and the last changed, one in
    // the middle gone, so that every line goes through the table of lines.
    QStringList slot;
    for (quint32 i = 0; slot.size() < 16384; ++i) {
        const QString line = QStringLiteral("line %1 of the text").arg(i);
        const size_t hash = qHash(QStringView(line));
        if (((hash ^ (hash >> 32)) & 0x7FF) == 0)
            slot << line;
    }
    const QString slotText = slot.join(QLatin1Char('\n'));
    slot.removeAt(slot.size() / 2);
    slot.first() += QLatin1Char('!');
    slot.last() += QLatin1Char('!');
    run("lines of one slot, ends changed, one gone", slotText, slot.join(QLatin1Char('\n')));
    QString marks(1000 * 1000, QChar(0x0301));
    const QString letter = QLatin1Char('a') + marks + QLatin1Char('b');
    marks[marks.size() / 2] = QChar(0x0302);
    run("a letter with a million marks", letter, QLatin1Char('a') + marks + QLatin1Char('b'));

    for (const int size : {1, 2}) {
        const QString lines = repeatedTo(source, size * 1000 * 1000);
        run(qPrintable(QStringLiteral("every line joined into one, %1 MB").arg(size)), lines,
            QString(lines).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }
    QRandomGenerator random(3);
    const char16_t joining[] = {u'a', 0x0301, 0x0302, 0x1100, 0x1161, 0x11A8, 0xAC00};
    for (const int thousands : {700, 1400, 2800}) {
        QString jamo;
        jamo.reserve(thousands * 1000);
        for (int i = 0; i < thousands * 1000; ++i)
            jamo += QChar(joining[random.bounded(int(std::size(joining)))]);
        QString otherJamo = jamo;
        for (qsizetype i = random.bounded(50); i < otherJamo.size(); i += 1 + random.bounded(100))
            otherJamo[i] = QChar(joining[random.bounded(int(std::size(joining)))]);
        run(qPrintable(QStringLiteral("marks and jamo, %1 M characters").arg(thousands / 1000.0)), jamo, otherJamo);
    }
    return 0;
}
