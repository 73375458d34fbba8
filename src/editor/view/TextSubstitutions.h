#pragma once
// Smart quotes and dashes: what the character just typed before the caret turns into. Quotes
// curl by their place (opening after a space, a line start or an opening bracket; closing
// elsewhere, so an apostrophe inside a word closes) in the marks of the writer's language;
// "--" becomes an en dash and a hyphen typed after an en dash makes it an em dash. Dashes at a
// line's start or after "|", "!" or "<" stay, so Markdown rules, tables and comments keep theirs.

#include "editor/text/AttributedString.h"

#include <QLocale>
#include <QString>

#include <optional>

struct QuoteMarks {
    QString openDouble = QStringLiteral("\u201C");
    QString closeDouble = QStringLiteral("\u201D");
    QString openSingle = QStringLiteral("\u2018");
    QString closeSingle = QStringLiteral("\u2019");

    // The language's quotation marks (English marks when the locale knows none).
    static QuoteMarks forLocale(const QLocale& locale);
};

struct TextSubstitution {
    platform::Range range;  // what is replaced
    QString replacement;
};

// The quote typed just before `caret`, curled; nothing when the character there is no straight
// quote.
std::optional<TextSubstitution> quoteSubstitution(const AttributedString& text, qsizetype caret,
                                                  const QuoteMarks& marks);
// The dash the hyphen typed just before `caret` completes; nothing when it completes none.
std::optional<TextSubstitution> dashSubstitution(const AttributedString& text, qsizetype caret);
