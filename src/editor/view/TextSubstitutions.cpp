#include "editor/view/TextSubstitutions.h"

using platform::Range;

namespace {

constexpr char16_t enDash = 0x2013;
constexpr char16_t emDash = 0x2014;

// Where an opening quote belongs: at the text's or a line's start, after white space, an
// opening bracket, a dash or another opening quote.
bool opensAfter(const AttributedString& text, qsizetype index, const QuoteMarks& marks)
{
    if (index < 0)
        return true;
    const QChar c = text.characterAt(index);
    if (c.isSpace() || isLineTerminator(c))
        return true;
    static const QString openers = QStringLiteral("([{<\u2013\u2014/");
    if (openers.contains(c))
        return true;
    return marks.openDouble.endsWith(c) || marks.openSingle.endsWith(c);
}

} // namespace

QuoteMarks QuoteMarks::forLocale(const QLocale& locale)
{
    QuoteMarks marks;
    // The C locale quotes with straight marks, which are what is being replaced: English then.
    auto split = [](const QString& quoted, QString& open, QString& close) {
        const qsizetype x = quoted.indexOf(u'x');
        if (x <= 0 || x + 1 >= quoted.size())
            return;
        const QString opening = quoted.left(x);
        const QString closing = quoted.mid(x + 1);
        if (opening.contains(u'"') || opening.contains(u'\'') || closing.contains(u'"') || closing.contains(u'\''))
            return;
        open = opening;
        close = closing;
    };
    split(locale.quoteString(u"x", QLocale::StandardQuotation), marks.openDouble, marks.closeDouble);
    split(locale.quoteString(u"x", QLocale::AlternateQuotation), marks.openSingle, marks.closeSingle);
    return marks;
}

std::optional<TextSubstitution> quoteSubstitution(const AttributedString& text, qsizetype caret,
                                                  const QuoteMarks& marks)
{
    if (caret <= 0 || caret > text.length())
        return std::nullopt;
    const QChar typed = text.characterAt(caret - 1);
    if (typed != u'"' && typed != u'\'')
        return std::nullopt;
    const Range range(caret - 1, 1);
    const bool opening = opensAfter(text, caret - 2, marks);
    if (typed == u'"')
        return TextSubstitution{range, opening ? marks.openDouble : marks.closeDouble};
    // After a letter a single quote is an apostrophe, whatever the language's closing mark.
    if (caret >= 2 && text.characterAt(caret - 2).isLetterOrNumber())
        return TextSubstitution{range, QStringLiteral("\u2019")};
    return TextSubstitution{range, opening ? marks.openSingle : marks.closeSingle};
}

std::optional<TextSubstitution> dashSubstitution(const AttributedString& text, qsizetype caret)
{
    if (caret < 2 || caret > text.length() || text.characterAt(caret - 1) != u'-')
        return std::nullopt;
    const QChar previous = text.characterAt(caret - 2);
    if (previous != u'-' && previous != QChar(enDash))
        return std::nullopt;
    // What stands before the dashes decides whether they are prose.
    if (caret < 3)
        return std::nullopt;
    const QChar before = text.characterAt(caret - 3);
    static const QString keeps = QStringLiteral("|!<-");
    if (isLineTerminator(before) || keeps.contains(before) || before == QChar(enDash) || before == QChar(emDash))
        return std::nullopt;
    return TextSubstitution{Range(caret - 2, 2), QString(QChar(previous == u'-' ? enDash : emDash))};
}
