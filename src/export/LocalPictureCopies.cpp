#include "export/LocalPictureCopies.h"

#include "export/HTMLEntities.h"
#include "platform/PictureFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

QRegularExpression attributePattern(const QString& name)
{
    return QRegularExpression(QStringLiteral("\\s%1\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))").arg(name),
                              QRegularExpression::CaseInsensitiveOption);
}

// The value of an attribute of one tag, references decoded; null when the tag has none.
QString attributeValue(const QString& tag, const QString& name)
{
    const QRegularExpressionMatch match = attributePattern(name).match(tag);
    if (!match.hasMatch())
        return {};
    for (int group = 1; group <= 3; ++group)
        if (match.capturedStart(group) >= 0)
            return decodeCharacterReferences(match.captured(group));
    return {};
}

// The tag with its source replaced, every other attribute kept.
QString withSource(const QString& tag, const QString& source)
{
    const QRegularExpressionMatch match = attributePattern(QStringLiteral("src")).match(tag);
    QString replaced = tag;
    return replaced.replace(match.capturedStart(), match.capturedLength(), QStringLiteral(" src=\"%1\"").arg(source));
}

bool isLeftAlone(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("data");
}

} // namespace

QString pageWithLocalPictureCopies(const QString& html, const QUrl& documentFolder, const QString& folder)
{
    static const QRegularExpression image(QStringLiteral("<img\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    QString page;
    qsizetype copied = 0;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = image.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        page += QStringView(html).mid(last, match.capturedStart() - last);
        last = match.capturedEnd();
        const QString tag = match.captured();
        QUrl source(attributeValue(tag, QStringLiteral("src")));
        if (!source.isEmpty() && isLeftAlone(source)) {
            page += tag;
            continue;
        }
        if (source.isRelative() && !documentFolder.isEmpty())
            source = documentFolder.resolved(source);
        std::optional<QByteArray> bytes;
        if (source.isLocalFile())
            bytes = platform::readPictureFile(source.toLocalFile());
        const QString suffix = QFileInfo(source.path()).suffix();
        const QString name = QStringLiteral("pictures/%1%2").arg(++copied).arg(suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
        QFile file(QDir(folder).filePath(name));
        if (bytes && QDir(folder).mkpath(QStringLiteral("pictures")) && file.open(QIODevice::WriteOnly) &&
            file.write(*bytes) == bytes->size()) {
            page += withSource(tag, name);
        } else {
            page += attributeValue(tag, QStringLiteral("alt")).toHtmlEscaped();
        }
    }
    page += QStringView(html).mid(last);
    return page;
}
