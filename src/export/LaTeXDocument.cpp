#include "export/LaTeXDocument.h"

#include "engine/markdown.hpp"
#include "export/QuilloEngineRenderer.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

std::optional<QString> metadataValue(const QByteArray& source, const char* key)
{
    const std::optional<std::string> value =
        markdown::markdown_metadata_value(std::string_view(source.constData(), size_t(source.size())),
                                          QuilloEngineRenderer::optionsForSource(source), key);
    if (!value)
        return std::nullopt;
    return QString::fromStdString(*value);
}

// Metadata keys compare as the engine compares them: lower case, without spaces.
QString label(QString value)
{
    value = value.toLower();
    value.remove(QRegularExpression(QStringLiteral("[^a-z0-9]")));
    return value;
}

struct Package {
    const char* name;
    const char* options;
    QStringList uses;  // any of these in the LaTeX calls for the package
};

// hyperref goes after the packages it patches, glossaries after hyperref.
const std::vector<Package>& packages()
{
    static const std::vector<Package> table = {
        {"amsmath", "", {QStringLiteral("\\begin{equation"), QStringLiteral("\\begin{align"), QStringLiteral("\\["),
                         QStringLiteral("\\(")}},
        {"graphicx", "", {QStringLiteral("\\includegraphics")}},
        {"booktabs", "", {QStringLiteral("\\toprule"), QStringLiteral("\\midrule"), QStringLiteral("\\bottomrule")}},
        {"tabulary", "", {QStringLiteral("\\begin{tabulary}")}},
        {"listings", "", {QStringLiteral("\\begin{lstlisting}")}},
        {"natbib", "", {QStringLiteral("\\citep"), QStringLiteral("\\citet")}},
        {"acronym", "", {QStringLiteral("\\newacro"), QStringLiteral("\\ac{")}},
        {"hyperref", "", {QStringLiteral("\\href"), QStringLiteral("\\url"), QStringLiteral("\\autoref"), QStringLiteral("\\hyperref")}},
        {"glossaries", "", {QStringLiteral("\\newglossaryentry"), QStringLiteral("\\glsadd")}},
    };
    return table;
}

// Tables are tabulary environments; where the package is not installed (it is not part of
// the smaller TeX installations) they are set as plain tables.
const QString tabularyOrPlainTables = QStringLiteral(
    "\\IfFileExists{tabulary.sty}{\\usepackage{tabulary}}{%\n"
    "  \\usepackage{array}\\newlength{\\tymax}%\n"
    "  \\newcolumntype{L}{l}\\newcolumntype{C}{c}\\newcolumntype{R}{r}\\newcolumntype{J}{l}%\n"
    "  \\newenvironment{tabulary}[2]{\\begin{tabular}{##2}}{\\end{tabular}}}\n");

// The low and angle quotation marks of German, Dutch, French and Swedish text have no glyph in
// TeX's original font encoding.
bool needsT1Glyphs(const QString& latex)
{
    static const QRegularExpression marks(QStringLiteral("[\\x{201A}\\x{201E}\\x{00AB}\\x{00BB}\\x{2039}\\x{203A}]"));
    return marks.match(latex).hasMatch();
}

bool usesInlineMath(const QString& latex)
{
    static const QRegularExpression dollar(QStringLiteral("(?<!\\\\)\\$"));
    return dollar.match(latex).hasMatch();
}

} // namespace

namespace LaTeXDocument {

QStringList packagesUsedBy(const QString& latex)
{
    QStringList used;
    for (const Package& package : packages()) {
        bool needed = false;
        for (const QString& use : package.uses)
            needed = needed || latex.contains(use);
        if (QLatin1String(package.name) == QLatin1String("amsmath"))
            needed = needed || usesInlineMath(latex);
        if (needed)
            used << QString::fromLatin1(package.name);
    }
    return used;
}

QString standalone(const QString& latex, const QString& markdownSource)
{
    const QByteArray source = markdownSource.toUtf8();
    if (metadataValue(source, "latexinput"))
        return latex;

    const QString mode = label(metadataValue(source, "latexmode").value_or(QString()));
    const bool beamer = mode == QStringLiteral("beamer");
    QString documentClass = QStringLiteral("article");
    if (beamer || mode == QStringLiteral("memoir"))
        documentClass = mode;
    else if (latex.contains(QStringLiteral("\\chapter{")))
        documentClass = QStringLiteral("report");  // articles have no chapters

    // The engine's definitions of the metadata (\def\mytitle{...}) open its output: they go
    // into the preamble, where the title is made of them.
    const QStringList lines = latex.split(QLatin1Char('\n'));
    qsizetype bodyStart = 0;
    while (bodyStart < lines.size()
           && (lines.at(bodyStart).startsWith(QStringLiteral("\\def\\")) || lines.at(bodyStart).trimmed().isEmpty()))
        ++bodyStart;
    const QString definitions = lines.mid(0, bodyStart).join(QLatin1Char('\n')).trimmed();
    QString body = lines.mid(bodyStart).join(QLatin1Char('\n'));

    QString out = QStringLiteral("\\documentclass{%1}\n").arg(documentClass);
    // Accented letters as whole glyphs and the quotation marks of other languages need T1 fonts;
    // Latin Modern has them as outlines. Without it, TeX's own T1 fonts (made as bitmaps) are
    // loaded only for marks that cannot be set otherwise.
    out += QStringLiteral("\\IfFileExists{lmodern.sty}{\\usepackage[T1]{fontenc}\\usepackage{lmodern}}{%1}\n")
               .arg(needsT1Glyphs(latex) ? QStringLiteral("\\usepackage[T1]{fontenc}") : QString());
    out += QStringLiteral("\\usepackage[utf8]{inputenc}\n");
    for (const QString& package : packagesUsedBy(latex)) {
        if (package == QStringLiteral("tabulary"))
            out += tabularyOrPlainTables;
        else
            out += QStringLiteral("\\usepackage{%1}\n").arg(package);
    }
    if (!definitions.isEmpty())
        out += definitions + QLatin1Char('\n');
    out += QStringLiteral("\\ifdefined\\mytitle\\title{\\mytitle}\\fi\n"
                          "\\ifdefined\\myauthor\\author{\\myauthor}\\fi\n"
                          "\\ifdefined\\mydate\\date{\\mydate}\\else\\date{}\\fi\n"
                          "\\begin{document}\n");
    out += beamer ? QStringLiteral("\\ifdefined\\mytitle\\frame{\\titlepage}\\fi\n")
                  : QStringLiteral("\\ifdefined\\mytitle\\maketitle\\fi\n");
    out += QLatin1Char('\n') + body.trimmed() + QLatin1Char('\n');
    if (!body.contains(QStringLiteral("\\end{document}")))
        out += QStringLiteral("\\end{document}\n");
    return out;
}

} // namespace LaTeXDocument
