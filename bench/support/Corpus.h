#pragma once
// Where the benchmarks find the shared corpus: the path given on the command line, or the one
// beside the project (../shared/bench, or one folder further up for a checkout kept in a
// subfolder). The benchmark's target defines QUILLO_SOURCE_DIR.

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <optional>

namespace benchcorpus {

inline QString corpusPath(int argc, char** argv, int index = 1)
{
    if (argc > index && argv[index][0] != '\0')
        return QString::fromLocal8Bit(argv[index]);
    for (const char* up : {"/..", "/../.."}) {
        const QString candidate = QDir::cleanPath(QStringLiteral(QUILLO_SOURCE_DIR) + QLatin1String(up)
                                                  + QStringLiteral("/shared/bench/node-api.md"));
        if (QFile::exists(candidate))
            return candidate;
    }
    return QDir::cleanPath(QStringLiteral(QUILLO_SOURCE_DIR "/../shared/bench/node-api.md"));
}

// The corpus's text, or none (said on the standard error) when it cannot be read.
inline std::optional<QString> readCorpus(int argc, char** argv, int index = 1)
{
    const QString path = corpusPath(argc, argv, index);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace benchcorpus
