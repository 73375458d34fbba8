/*
 * Finds each img tag in a page, reads its src and alt attributes with references decoded, and lets
 * the caller's function supply the text that takes the tag's place; text between tags is copied
 * unchanged. withSource rewrites or adds the src of one tag.
 */
#include "export/PictureTags.h"

#include "export/HTMLEntities.h"

#include <QRegularExpression>

namespace {

QRegularExpression attributePattern(const QString& name)
{
    // A value may be double-quoted, single-quoted or bare up to whitespace or ">", and one of the
    // three groups captures it; the leading \s keeps "data-src" from matching as src.
    return QRegularExpression(QStringLiteral("\\s%1\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))").arg(name),
                              QRegularExpression::CaseInsensitiveOption);
}

const QRegularExpression& sourcePattern()
{
    static const QRegularExpression pattern = attributePattern(QStringLiteral("src"));
    return pattern;
}

// The value of an attribute of one tag, references decoded; null when the tag has none.
QString attributeValue(const QString& tag, const QRegularExpression& pattern)
{
    const QRegularExpressionMatch match = pattern.match(tag);
    if (!match.hasMatch())
        return {};
    for (int group = 1; group <= 3; ++group)
        if (match.capturedStart(group) >= 0)
            return decodeCharacterReferences(match.captured(group));
    return {};
}

} // namespace

QString PictureTag::withSource(const QString& newSource) const
{
    // Escaping the value keeps a quote in it from ending the attribute early.
    const QString attribute = QStringLiteral(" src=\"%1\"").arg(newSource.toHtmlEscaped());
    const QRegularExpressionMatch match = sourcePattern().match(element);
    QString replaced = element;
    if (match.hasMatch())
        return replaced.replace(match.capturedStart(), match.capturedLength(), attribute);
    // With no src, the attribute goes right after "<img": "<img alt=x>" becomes "<img src=\"…\"
    // alt=x>".
    return replaced.insert(QStringLiteral("<img").size(), attribute);
}

QString replacePictureTags(const QString& html, const std::function<QString(const PictureTag&)>& replace)
{
    static const QRegularExpression image(QStringLiteral("<img\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression alternative = attributePattern(QStringLiteral("alt"));
    QString page;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = image.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // The text since the previous tag goes in unchanged before the tag's replacement.
        page += QStringView(html).mid(last, match.capturedStart() - last);
        last = match.capturedEnd();
        PictureTag tag;
        tag.element = match.captured();
        tag.source = attributeValue(tag.element, sourcePattern());
        tag.alternative = attributeValue(tag.element, alternative);
        page += replace(tag);
    }
    page += QStringView(html).mid(last);
    return page;
}
