// The local-resource detector (what the publish sheet runs when it opens, at Publish and after
// each upload) over documents of 2,500 to 10,000 paragraphs, each with a web link and a picture:
//   "<words> [a link](http://example.com/x) and ![pic i](pic-i.png)." (a picture of its own each)
//   "<words> [a link](http://example.com/x) and ![pic i](pic i.png)." (all naming the file "pic")
// 10,000 paragraphs make about 1 MB and 20,000 links. Prints the median of RUNS runs per size.
// Then texts shaped to make each link read far, of about SHAPE_KB kilobytes each (1024), once.
// Usage: resource_detector_bench [RUNS] [SHAPE_KB]

#include "publishing/QPResourceDetector.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString document(int paragraphs, bool pictureOfItsOwn)
{
    QString text;
    for (int i = 0; i < paragraphs; ++i) {
        text += QStringLiteral("Paragraph %1 holds a few words of the writer's own, to read before ").arg(i);
        const QString number = QString::number(i);
        text += QStringLiteral("[a link](http://example.com/x) and ![pic ") + number + QStringLiteral("](pic")
                + (pictureOfItsOwn ? QStringLiteral("-") : QStringLiteral(" ")) + number + QStringLiteral(".png).\n\n");
    }
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(0, atoi(argv[1])) : 3;   // 0: the shapes only
    const int k = argc > 2 ? std::max(1, atoi(argv[2])) : 1024;   // units of 1,024 characters
    const QUrl base = QUrl::fromLocalFile(QStringLiteral("/tmp/quillo-bench/post.md"));
    std::printf("%-28s %10s %8s %8s %8s %10s\n", "document", "KB", "links", "results", "ranges", "ms");
    for (const bool own : {true, false}) {
        if (runs == 0)
            break;
        for (const int paragraphs : {2500, 5000, 10000}) {
            const QString text = document(paragraphs, own);
            std::vector<double> times;
            qsizetype results = 0;
            qsizetype ranges = 0;
            for (int run = 0; run < runs; ++run) {
                QElapsedTimer clock;
                clock.start();
                const auto found = QPResourceDetector::detectLocalResources(text, base);
                times.push_back(clock.nsecsElapsed() / 1e6);
                results = found ? found->size() : 0;
                ranges = 0;
                if (found)
                    for (const QPResourceResult& result : *found)
                        ranges += result.numberOfRanges();
            }
            std::sort(times.begin(), times.end());
            std::printf("%-28s %10lld %8d %8lld %8lld %10.1f\n",
                        qPrintable(QStringLiteral("%1 paragraphs, %2").arg(paragraphs).arg(own ? "pic-i.png" : "pic i.png")),
                        (long long)(text.size() / 1024), 2 * paragraphs, (long long)results, (long long)ranges,
                        times[times.size() / 2]);
            std::fflush(stdout);
        }
    }
    // Texts made to make each link read far: runs without white space full of openings and of
    // parentheses, and brackets that close on nothing.
    const struct {
        const char* name;
        QString text;
    } shapes[] = {
        {"[x]( repeated", QStringLiteral("[x](").repeated(k * 256)},
        {"[x](a( repeated", QStringLiteral("[x](a(").repeated(k * 170)},
        {"[x]( nested, then )", QStringLiteral("[x](").repeated(k * 205) + QStringLiteral(")").repeated(k * 205)},
        {"[ repeated, then ](p.png)", QStringLiteral("[").repeated(k * 1024) + QStringLiteral("](p.png)")},
        {"[ repeated, then \\n](p.png)", QStringLiteral("[").repeated(k * 1024) + QStringLiteral("\n](p.png)")},
        {"![a](p.png) repeated", QStringLiteral("![a](p.png)").repeated(k * 93)},
    };
    std::printf("\n%-28s %10s %8s %10s\n", "shape", "KB", "results", "ms");
    for (const auto& shape : shapes) {
        QElapsedTimer clock;
        clock.start();
        const auto found = QPResourceDetector::detectLocalResources(shape.text, base);
        std::printf("%-28s %10lld %8lld %10.1f\n", shape.name, (long long)(shape.text.size() / 1024),
                    (long long)(found ? found->size() : 0), clock.nsecsElapsed() / 1e6);
        std::fflush(stdout);
    }
    return 0;
}
