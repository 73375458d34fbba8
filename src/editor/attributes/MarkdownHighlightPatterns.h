#pragma once
// The regular expressions of the Markdown highlighter, in the order a pass applies them.

#include <QString>
#include <QStringList>

namespace MarkdownHighlightPatterns {

// A backslash before a backslash, a backtick or one of * _ { } [ ] ( ) > # + - . !: masked
// before any other pattern runs, so escaped characters start and end nothing.
inline const QStringList escapes = {
    QStringLiteral(R"re(\\\\)re"), QStringLiteral(R"re(\\`)re"),  QStringLiteral(R"re(\\\*)re"),
    QStringLiteral(R"re(\\_)re"),  QStringLiteral(R"re(\\\{)re"), QStringLiteral(R"re(\\\})re"),
    QStringLiteral(R"re(\\\[)re"), QStringLiteral(R"re(\\])re"),  QStringLiteral(R"re(\\\()re"),
    QStringLiteral(R"re(\\\))re"), QStringLiteral(R"re(\\>)re"),  QStringLiteral(R"re(\\#)re"),
    QStringLiteral(R"re(\\\+)re"), QStringLiteral(R"re(\\-)re"),  QStringLiteral(R"re(\\\.)re"),
    QStringLiteral(R"re(\\!)re"),
};

inline const QString codeSpan = QStringLiteral(R"re((`{1,3})([^`]*)(\1)(?!`))re");

// An ATX header of the given level (1 to 6): opening run, content, bracketed part, closing run.
inline QString atxHeader(int level)
{
    const QString opening = level == 1 ? QStringLiteral("(#)") : QStringLiteral("(#{%1})").arg(level);
    return QStringLiteral("^") + opening + QStringLiteral(R"re((?!#)([ \t]*.+?(?<!\[)[ \t]*)(\[.+?(?<!\])])?[ \t]*(#*)$)re");
}

inline const QString blockQuote = QStringLiteral(R"re(^(?:[ \t]*>[ \t]?)+)re");
inline const QString thematicBreak = QStringLiteral(R"re(^[ \t]*([-_*])(?:[ \t]*\1){2,}[ \t]*$)re");
inline const QString listItem = QStringLiteral(R"re(^[ \t]*([*+-]|\d+[.])[ \t]+)re");
inline const QString link = QStringLiteral(R"re((!?\[)([^]\n\r]*)(])(?:(\s?\[)|(\())([^]\)\n\r]*)(]|\)))re");
inline const QString linkDefinition = QStringLiteral(R"re(^\s{0,3}(?!\[\^)(\[)([^]\n\r]*)(]:)(.*)(?:(?:\r?\n?)|\Z))re");
inline const QString footnote = QStringLiteral(R"re((?=\[\^)(\[\^)([^\r\n\]]*)(]:?))re");

inline const QString boldWordBounded = QStringLiteral(R"re((?<!\w)(\*\*|__)(?=\S)(.+?[*_]*)(?<=\S)\1)re");
inline const QString italicWordBounded = QStringLiteral(R"re((?<!\w)(\*|_)(?=\S)(.+?)(?<=\S)\1)re");
// Without the word-boundary look-behind: asterisks mark emphasis inside a word too.
inline const QString boldAsterisks = QStringLiteral(R"re((\*\*)(?=\S)(.+?[*]*)(?<=\S)\1)re");
inline const QString italicAsterisks = QStringLiteral(R"re((\*)(?=\S)(.+?)(?<=\S)\1)re");
// An empty line inside an emphasis match, whatever the text's line endings.
inline const QString emptyLine = QStringLiteral(R"re((?m)^(?:\r\n?|\n|\x{2028}|\x{2029})+)re");

// Tags and comments; the dash alternative is the em dash U+2014.
inline const QString html = QStringLiteral(R"re(</?(?:!(?:\x{2014}|[-]{2})\s)?\b[^>]*(?:\s(?:\x{2014}|[-]{2}))?>)re");

// Key and value lines at the very top of the text; only a match at the start counts. The
// highlighter reads the same block line by line instead of running this pattern: the pattern
// backtracks through every line of the block (ICU gives up past some twenty thousand lines),
// and costs as much as the longest run of key characters at the text's start, where a single
// line of words may hold millions. Tests hold the reading to the pattern.
inline const QString metadata =
    QStringLiteral(R"re(^([a-zA-Z0-9][0-9a-zA-Z _-]*?(?!://):[ \t]*(.*)(\r?\n?))+(\r?\n?))re");

} // namespace MarkdownHighlightPatterns
