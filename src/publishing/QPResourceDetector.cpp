#include "publishing/QPResourceDetector.h"

#include "publishing/QPPublishingKit.h"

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
        QUrl standardized = url;
        standardized.setPath(cleanPath(url.path()));
        return standardized;
    }
    if (url.isValid() && !url.scheme().isEmpty())
        return url.adjusted(QUrl::NormalizePathSegments);

    if (!decoded->isEmpty() && QFileInfo::exists(*decoded))
        return QUrl::fromLocalFile(cleanPath(QFileInfo(*decoded).absoluteFilePath()));

    if (!baseURL.isEmpty()) {
        QUrl resolved = baseURL;
        resolved.setQuery(QString());
        resolved.setFragment(QString());
        resolved.setPath(cleanPath(directoryOfPath(baseURL.path()) + *decoded));
        return resolved;
    }
    return url;
}
