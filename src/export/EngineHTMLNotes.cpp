/*
 * Pulls the footnote list out of an HTML page. takeNotes finds the footnotes div, uses elementEnd
 * to find where it closes, cuts the whole div out of the page, then splits it into items by their
 * fn ids, keeping each item's body without its closing tag or back link.
 */
#include "export/EngineHTMLNotes.h"

#include <QRegularExpression>

namespace EngineHTMLNotes {

qsizetype elementEnd(const QString& html, qsizetype from, const QString& name)
{
    // The name must be followed by whitespace or ">", so "li" does not match "<link"; the opening
    // tag at from counts as depth 1.
    const QRegularExpression tags(QStringLiteral("<(/?)%1[\\s>]").arg(name), QRegularExpression::CaseInsensitiveOption);
    int depth = 0;
    QRegularExpressionMatchIterator it = tags.globalMatch(html, from);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        depth += match.capturedLength(1) > 0 ? -1 : 1;
        if (depth == 0) {
            // The end lies just past the ">" of the closing tag that brings the depth back to
            // zero.
            const qsizetype close = html.indexOf(QLatin1Char('>'), match.capturedStart());
            return close < 0 ? html.size() : close + 1;
        }
    }
    return html.size();
}

std::vector<Note> takeNotes(QString& html)
{
    std::vector<Note> notes;
    static const QRegularExpression section(QStringLiteral("<div class=\"footnotes\">"));
    const QRegularExpressionMatch found = section.match(html);
    if (!found.hasMatch())
        return notes;
    const qsizetype end = elementEnd(html, found.capturedStart(), QStringLiteral("div"));
    const QString list = html.mid(found.capturedStart(), end - found.capturedStart());
    // The page loses the whole list, its own closing tag included.
    html.remove(found.capturedStart(), end - found.capturedStart());
    static const QRegularExpression item(QStringLiteral("<li id=\"fn:([^\"]+)\">"));
    static const QRegularExpression backLink(QStringLiteral("<a [^>]*class=\"reversefootnote\"[^>]*>.*?</a>"),
                                             QRegularExpression::DotMatchesEverythingOption);
    QRegularExpressionMatchIterator it = item.globalMatch(list);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype itemEnd = elementEnd(list, match.capturedStart(), QStringLiteral("li"));
        // Without its closing tag.
        const qsizetype bodyEnd = qMax(match.capturedEnd(), list.lastIndexOf(QStringLiteral("</li"), itemEnd - 1));
        QString body = list.mid(match.capturedEnd(), bodyEnd - match.capturedEnd());
        // Strips the link back to the mark, whatever its other attributes.
        body.remove(backLink);
        notes.push_back({match.captured(1), body.trimmed()});
    }
    return notes;
}

} // namespace EngineHTMLNotes
