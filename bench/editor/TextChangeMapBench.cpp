// What following the caret through another program's change of a long text costs: the
// comparison of the two texts, made on the reading's worker thread, and the mapping of the
// selection, which is all the main thread does. Texts are the corpus repeated to the size, and
// changed as other programs change files: a word replaced all through (sed 's/the /that /g'), a
// word put in capitals all through (sed 's/the /THE /g'), scattered edits (a checkout), every
// paragraph wrapped anew at 66 columns (as `fmt -w 66` does: only blanks change), every line
// changed, every line joined into one (as `paste -sd ' '` does), and one line of the whole text
// with a character inserted in its middle; then the line endings changed, every letter changed,
// the lines in reverse order and nothing changed. Then texts made to cost: short lines all
// replaced by others, lines whose hashes share their low bits when hashed alike in every process,
// and one letter with a million combining marks, one of them changed; and combining marks and
// Hangul jamo, which join into characters of any length, one in fifty changed, at 0.7, 1.4 and
// 2.8 M characters.
// Usage: text_change_map_bench [path/to/corpus.md] [megabytes] [words of the rows to run, several
// split by '|'] [git]
// Prints, per change, the comparison's CPU time on its thread, the most memory it held beside
// the two texts (the peak of the resident set above where it stood before, in bytes a character
// of the longer text too), the main thread's CPU time per mapped selection, the pieces found,
// where the caret from the middle of the text went and a hash of the pieces (two builds that find
// the same pieces print the same). With a fourth argument "git", also the CPU time and the peak
// resident set of `git diff --no-index --histogram` on the same two texts written to files.

#include "../support/Corpus.h"
#include "ChangedCorpus.h"
#include "../support/ThreadClock.h"
#include "editor/text/TextChangeMap.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <malloc.h>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using platform::Range;

namespace {

using benchclock::threadCpuMs;

using changedcorpus::repeatedTo;
using changedcorpus::rewrapped;
using changedcorpus::scattered;


// The rows to run: those whose label holds these words, or all.
QByteArray rowFilter;
bool withGit = false;

// The resident set's peak and its size now, in bytes.
std::pair<qint64, qint64> residentSet()
{
    QFile status(QStringLiteral("/proc/self/status"));
    qint64 peak = 0;
    qint64 now = 0;
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                peak = line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
            if (line.startsWith("VmRSS:"))
                now = line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
        }
    return {peak, now};
}

// Starts the peak of the resident set again from where it stands.
void resetPeak()
{
    malloc_trim(0);
    if (const int fd = ::open("/proc/self/clear_refs", O_WRONLY); fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, "5", 1);
        ::close(fd);
    }
}

// `git diff --no-index --histogram` of the two texts written to files: its CPU time in ms and
// its peak resident set in bytes.
std::pair<double, qint64> gitDiff(const QString& before, const QString& after)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a"));
    const QString b = dir.filePath(QStringLiteral("b"));
    for (const auto& [path, text] : {std::pair(a, &before), std::pair(b, &after)}) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {-1, -1};
        file.write(text->toUtf8());
    }
    const pid_t child = fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        const QByteArray x = a.toLocal8Bit();
        const QByteArray y = b.toLocal8Bit();
        execlp("git", "git", "diff", "--no-index", "--histogram", "--no-color", "--", x.constData(), y.constData(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
                       + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    return {cpu, qint64(usage.ru_maxrss) * 1024};
}

// Whether a row is to run: its label holds one of the words asked for (several split by '|').
bool wanted(const char* label)
{
    if (rowFilter.isEmpty())
        return true;
    for (const QByteArray& words : rowFilter.split('|'))
        if (QByteArray(label).contains(words))
            return true;
    return false;
}

void run(const char* label, const QString& before, const QString& after)
{
    // Built on a thread of its own, as the reading's worker builds it.
    std::unique_ptr<TextChangeMap> map;
    double compareCpu = 0;
    resetPeak();
    const qint64 residentBefore = residentSet().second;
    std::thread worker([&] {
        const double start = threadCpuMs();
        map = std::make_unique<TextChangeMap>(before, after);
        compareCpu = threadCpuMs() - start;
    });
    worker.join();
    const qint64 peak = residentSet().first - residentBefore;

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
    const qsizetype longer = std::max(before.size(), after.size());
    // A hash of the pieces, so that two builds can be seen to find the same ones.
    quint64 piecesHash = 0xCBF29CE484222325ull;
    for (const TextChangeMap::Piece& piece : map->pieces())
        for (const qint64 value : {qint64(piece.oldStart), qint64(piece.oldEnd), qint64(piece.newStart), qint64(piece.newEnd),
                                   qint64(piece.byColumn)})
            piecesHash = (piecesHash ^ quint64(value)) * 0x100000001B3ull;
    std::printf("%-40s compare %8.1f ms CPU, peak %7.1f MiB (%4.1f bytes a character), map %6.3f us, %9zu pieces, "
                "%5.1f%% of the steps allowed, caret %lld -> %lld, pieces %016llx",
                label, compareCpu, double(peak) / (1 << 20), double(peak) / double(std::max<qsizetype>(longer, 1)),
                mapCpu * 1000, map->pieces().size(),
                100.0 * double(map->steps()) / double(TextChangeMap::stepBound(before.size(), after.size())),
                (long long)middle, (long long)map->selection(Range(middle, 0)).location, (unsigned long long)piecesHash);
    map.reset();
    if (withGit) {
        const auto [gitCpu, gitPeak] = gitDiff(before, after);
        std::printf(", git diff %8.1f ms CPU, peak %7.1f MiB", gitCpu, double(gitPeak) / (1 << 20));
    }
    std::printf("\n");
    std::fflush(stdout);
    Q_UNUSED(caret);
    Q_UNUSED(selection);
    Q_UNUSED(wide);
}

} // namespace

int main(int argc, char** argv)
{
    // Memory freed goes back to the system, so that each row's peak starts where the texts leave it.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    const std::optional<QString> read = benchcorpus::readCorpus(argc, argv);
    if (!read)
        return 1;
    const QString& source = *read;
    const qsizetype megabytes = argc > 2 ? QByteArray(argv[2]).toLongLong() : 50;
    if (argc > 3)
        rowFilter = argv[3];
    withGit = argc > 4 && QByteArray(argv[4]) == "git";
    const QString text = repeatedTo(source, megabytes * 1000 * 1000);
    std::printf("%lld characters, %lld lines\n", (long long)text.size(), (long long)text.count(QLatin1Char('\n')));

    // Each row's texts are made only where it runs.
    if (wanted("a word replaced all through"))
        run("a word replaced all through", text, QString(text).replace(QStringLiteral("the "), QStringLiteral("that ")));
    if (wanted("a word in capitals all through"))
        run("a word in capitals all through", text, QString(text).replace(QStringLiteral("the "), QStringLiteral("THE ")));
    if (wanted("scattered edits (a checkout)"))
        run("scattered edits (a checkout)", text, scattered(text));
    if (wanted("wrapped anew at 66 columns"))
        run("wrapped anew at 66 columns", text, rewrapped(text, 66));
    if (wanted("every line changed ('> ' before it)")) {
        QString quoted = text;
        quoted.replace(QLatin1Char('\n'), QStringLiteral("\n> ")).prepend(QStringLiteral("> "));
        run("every line changed ('> ' before it)", text, quoted);
    }
    if (wanted("every line joined into one"))
        run("every line joined into one", text, QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    if (wanted("one line, a character inserted")) {
        const QString line = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
        run("one line, a character inserted", line, QString(line).insert(line.size() / 2, QLatin1Char('x')));
    }
    if (wanted("LF to CR LF"))
        run("LF to CR LF", text, QString(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
    if (wanted("every letter changed")) {
        QString shifted = text;
        for (QChar& c : shifted)
            if (c >= u'a' && c <= u'z')
                c = QChar(u'a' + (c.unicode() - u'a' + 1) % 26);
        run("every letter changed", text, shifted);
    }
    if (wanted("lines in reverse order")) {
        QStringList reversed = text.split(QLatin1Char('\n'));
        std::reverse(reversed.begin(), reversed.end());
        run("lines in reverse order", text, reversed.join(QLatin1Char('\n')));
    }
    if (wanted("nothing changed"))
        run("nothing changed", text, QString(text));
    if (!rowFilter.isEmpty())
        return 0;

    QString numbers;
    QString words;
    for (int i = 0; numbers.size() < text.size(); ++i) {
        numbers += QStringLiteral("%1 in\n").arg(i * 7919 % 100003);
        words += QStringLiteral("line %1 out\n").arg(i);
    }
    run("short lines all replaced", numbers, words);
    // Lines whose unseeded hashes share their low 11 bits: the first and the last changed, one in
    // the middle gone.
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
