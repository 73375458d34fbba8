#include "publishing/QPResourceDetector.h"

#include "publishing/QPPublishingKit.h"

#include "platform/PictureFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

// The line breaks inside the brackets are the characters themselves, not escapes.
const QString QPResourceDetector::InlineLinkPattern =
    QStringLiteral("(!?\\[)([^]\n\r]*)(])(?:(\\())([^\\s]+)([^]\\)\n\r]*)(\\))");
const QString QPResourceDetector::ReferenceDefinitionPattern =
    QStringLiteral("^\\s{0,3}(?!\\[\\^)(\\[)([^]\n\r]*)(]:\\s*)([^\\s]+)");

namespace {

// Characters that may stand in a URL as they are; everything else is escaped.
const QByteArray kURLCharacters = QByteArrayLiteral("!#$&'()*+,-./:;=?@_~");

QString cleanPath(const QString& path)
{
    return QDir::cleanPath(path);
}

// The URL's path without its last component, ending in "/".
QString directoryOfPath(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : p.left(slash + 1);
}

void collect(QList<QPResourceResult>& results, const QString& pattern, int group, const QString& text,
             const QUrl& baseURL)
{
    QPResourceDetector::processRegex(pattern, text, [&](const QRegularExpressionMatch& match) {
        if (!match.hasCaptured(group))
            return;
        const QString destination = match.captured(group);
        const QUrl url = QPResourceDetector::absoluteResourceURLForPath(destination, baseURL);
        if (!url.isValid() || !url.isLocalFile())
            return;
        const platform::Range range(match.capturedStart(group), match.capturedLength(group));
        QPResourceResult result(destination, url);
        const qsizetype known = results.indexOf(result);
        if (known >= 0) {
            results[known].addRange(range);
        } else {
            result.addRange(range);
            results.append(result);
        }
    });
}

} // namespace

std::optional<QList<QPResourceResult>> QPResourceDetector::detectLocalResources(const QString& text, const QUrl& baseURL)
{
    if (!baseURL.isLocalFile())
        return std::nullopt;
    QList<QPResourceResult> results;
    collect(results, InlineLinkPattern, 5, text, baseURL);
    collect(results, ReferenceDefinitionPattern, 4, text, baseURL);
    if (results.isEmpty())
        return std::nullopt;
    return results;
}

void QPResourceDetector::processRegex(const QString& pattern, const QString& content,
                                      const std::function<void(const QRegularExpressionMatch&)>& block)
{
    const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption
                                                     | QRegularExpression::MultilineOption);
    if (!expression.isValid()) {
        qWarning("QPResourceDetector: invalid pattern: %s", qPrintable(expression.errorString()));
        return;
    }
    auto matches = expression.globalMatch(content);
    while (matches.hasNext())
        block(matches.next());
}

QUrl QPResourceDetector::absoluteResourceURLForPath(const QString& path, const QUrl& baseURL)
{
    const std::optional<QString> decoded = percent_unescaped_string(path);
    if (!decoded)
        return {};
    const QString escaped = QString::fromLatin1(QUrl::toPercentEncoding(*decoded, kURLCharacters));
    const QUrl url(escaped, QUrl::StrictMode);

    if (url.isValid() && url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0) {
        // "file:notes.txt" would stand in the working folder: it names nothing here.
        if (!url.path().startsWith(QLatin1Char('/')))
            return {};
        QUrl standardized = url;
        standardized.setPath(cleanPath(url.path()));
        return standardized;
    }
    if (url.isValid() && !url.scheme().isEmpty())
        return url.adjusted(QUrl::NormalizePathSegments);

    // Only a path from the root is taken as written; a relative one never reaches into the
    // working folder.
    if (QDir::isAbsolutePath(*decoded) && QFileInfo::exists(*decoded))
        return QUrl::fromLocalFile(cleanPath(*decoded));

    if (baseURL.isLocalFile()) {
        QUrl resolved = baseURL;
        resolved.setQuery(QString());
        resolved.setFragment(QString());
        resolved.setPath(cleanPath(directoryOfPath(baseURL.path()) + *decoded));
        return resolved;
    }
    return url;
}

bool QPResourceDetector::isPictureInDocumentFolder(const QUrl& fileURL, const QUrl& baseURL)
{
    if (!fileURL.isLocalFile() || !baseURL.isLocalFile())
        return false;
    const QString folder = cleanPath(QFileInfo(baseURL.toLocalFile()).absolutePath());
    const QString path = cleanPath(fileURL.toLocalFile());
    const QString relative = QDir(folder).relativeFilePath(path);
    if (relative.isEmpty() || QDir::isAbsolutePath(relative))
        return false;
    for (const QString& component : relative.split(QLatin1Char('/'))) {
        // ".." leaves the tree; a leading dot is a hidden file or folder (keys, settings).
        if (component.startsWith(QLatin1Char('.')))
            return false;
    }
    // A link inside the tree may lead anywhere; where it ends must be inside too.
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    const QString realPath = QFileInfo(path).canonicalFilePath();
    if (realFolder.isEmpty() || realPath.isEmpty())
        return false;
    const QString prefix = realFolder.endsWith(QLatin1Char('/')) ? realFolder : realFolder + QLatin1Char('/');
    if (!realPath.startsWith(prefix))
        return false;
    for (const QString& component : realPath.mid(prefix.size()).split(QLatin1Char('/'))) {
        if (component.startsWith(QLatin1Char('.')))
            return false;
    }
    return platform::isPictureFile(realPath);
}
