// What carrying the writer's typing onto another program's next version costs the main thread:
// the three-way merge of the two sides' pieces, once both comparisons with the version are made
// (on the reading's worker, off the clock here). The version is node-api.md repeated to the size;
// the writer typed a word every 5,000 characters at a word's end and a line at the end; the other
// program's version is the version changed as other programs change files: a word replaced all
// through (sed 's/the /THE /g'), scattered edits (a checkout), every line changed, nothing, and the
// rest of a file whose first three fifths were the version (a file written in two parts).
// Usage: text_change_merge_bench [path/to/node-api.md] [megabytes]
// Prints, per change, the pieces of both sides, the merge's CPU time on the main thread (best of
// three) and the stretches it replaces in the writer's text.

#include "../support/Corpus.h"
#include "ChangedCorpus.h"
#include "../support/ThreadClock.h"
#include "editor/text/TextChangeMap.h"
#include "editor/text/TextChangeMerge.h"

#include <QFile>
#include <QStringList>

#include <algorithm>

#include <cstdio>
#include <memory>
#include <thread>

namespace {

using benchclock::threadCpuMs;

using changedcorpus::repeatedTo;
using changedcorpus::scattered;

// The writer's typing: a word after the first word end past every 5,000 characters, and a line at
// the end.
QString typedOn(const QString& version)
{
    QString text;
    text.reserve(version.size() + version.size() / 500);
    qsizetype from = 0;
    for (qsizetype at = 5000; at < version.size(); at += 5000) {
        qsizetype end = at;
        while (end < version.size() && version[end].isLetterOrNumber())
            ++end;
        if (end == at)
            continue;
        text += QStringView(version).mid(from, end - from);
        text += QStringLiteral(" typed");
        from = end;
    }
    text += QStringView(version).mid(from);
    text += QStringLiteral(" typed words\n");
    return text;
}

void run(const char* label, const QString& version, const QString& theirs)
{
    const QString mine = typedOn(version);
    std::unique_ptr<TextChangeMap> changes;
    std::unique_ptr<TextChangeMap> edits;
    std::thread worker([&] {
        changes = std::make_unique<TextChangeMap>(version, theirs);
        edits = std::make_unique<TextChangeMap>(version, mine);
    });
    worker.join();
    const AttributedString theirText(theirs);
    const AttributedString myText(mine);
    double best = 1e300;
    qsizetype ranges = 0;
    qsizetype replaced = 0;
    for (int round = 0; round < 10; ++round) {
        const double start = threadCpuMs();
        const TextChangeMerge merge = TextChangeMerge::carry(changes->pieces(), theirText, edits->pieces(), myText);
        best = std::min(best, threadCpuMs() - start);
        ranges = merge.ranges.size();
        replaced = 0;
        for (const QString& replacement : merge.replacements)
            replaced += replacement.size();
    }
    std::printf("%-40s theirs %9zu pieces, mine %6zu pieces: merge %8.2f ms CPU, %8lld stretches, %10lld characters\n",
                label, changes->pieces().size(), edits->pieces().size(), best, (long long)ranges,
                (long long)replaced);
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<QString> read = benchcorpus::readCorpus(argc, argv);
    if (!read)
        return 1;
    const QString& source = *read;
    const qsizetype megabytes = argc > 2 ? QByteArray(argv[2]).toLongLong() : 50;
    const QString text = repeatedTo(source, megabytes * 1000 * 1000);
    std::printf("%lld characters\n", (long long)text.size());

    run("sed 's/the /THE /g'", text, QString(text).replace(QStringLiteral("the "), QStringLiteral("THE ")));
    run("scattered edits (a checkout)", text, scattered(text));
    QString quoted = text;
    quoted.replace(QLatin1Char('\n'), QStringLiteral("\n> ")).prepend(QStringLiteral("> "));
    run("every line changed ('> ' before it)", text, quoted);
    run("nothing changed", text, text);
    run("the rest of a file written in two parts", text.left(text.size() * 3 / 5), text);
    return 0;
}
