#include "publishing/QPResourceDetector.h"

#include "publishing/QPPublishingKit.h"

#include "platform/PictureFile.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringView>

#include <algorithm>

// The line breaks inside the brackets are the characters themselves, not escapes.
const QString QPResourceDetector::InlineLinkStartPattern = QStringLiteral("(!?\\[)([^]\n\r]*)(])(\\()");
const QString QPResourceDetector::InlineLinkEndPattern = QStringLiteral("([^]\\)\n\r]*)(\\))");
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

// The results in order of discovery, with an index by file, so that each link finds its file's
// result at once however many files the text names.
struct Results {
    QList<QPResourceResult> list;
    QHash<QUrl, qsizetype> byFile;

    void add(const QString& text, platform::Range range, const QUrl& baseURL)
    {
        const QString destination = text.mid(range.location, range.length);
        const QUrl url = QPResourceDetector::absoluteResourceURLForPath(destination, baseURL);
        if (!url.isValid() || !url.isLocalFile())
            return;
        // Results are equal when their files are: the first link that names a file names its result.
        const auto known = byFile.constFind(url);
        if (known != byFile.cend()) {
            list[*known].addRange(range);
            return;
        }
        QPResourceResult result(destination, url);
        result.addRange(range);
        byFile.insert(url, list.size());
        list.append(result);
    }
};

QRegularExpression detectorExpression(const QString& pattern)
{
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
}

// The text as the patterns search it. Qt checks a subject's UTF-16 before each search that starts
// from an offset, which would make every link cost the length of the whole document: the text is
// checked once here, and searched unchecked. A lone surrogate (which no pattern can match, and
// over which Qt would find nothing in the whole text) is searched as U+FFFD, in the same place.
class SearchedText {
public:
    explicit SearchedText(const QString& text) : m_text(text)
    {
        if (QStringView(text).isValidUtf16())
            return;
        QChar* units = m_text.data();
        const qsizetype length = m_text.size();
        for (qsizetype i = 0; i < length; ++i) {
            if (units[i].isHighSurrogate() && i + 1 < length && units[i + 1].isLowSurrogate())
                ++i;
            else if (units[i].isSurrogate())
                units[i] = QChar::ReplacementCharacter;
        }
    }
    const QString& text() const { return m_text; }
    static constexpr QRegularExpression::MatchOptions Unchecked = QRegularExpression::DontCheckSubjectStringMatchOption;

private:
    QString m_text;
};

void collect(Results& results, const QString& pattern, int group, const QString& text, const QUrl& baseURL)
{
    const QRegularExpression expression = detectorExpression(pattern);
    const SearchedText searched(text);
    auto matches = expression.globalMatch(searched.text(), 0, QRegularExpression::NormalMatch, SearchedText::Unchecked);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.hasCaptured(group))
            results.add(text, platform::Range(match.capturedStart(group), match.capturedLength(group)), baseURL);
    }
}

// Where each "(" of the text closes (just after its ")"), or -1 when white space or the end of the
// text comes first: found for the whole text in one pass, so that a link never reads further than
// its own destination.
class ParenthesisGroups {
public:
    explicit ParenthesisGroups(const QString& text)
    {
        QList<qsizetype> open;   // the groups still open, innermost last
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c.isSpace()) {
                open.clear();
            } else if (c == QLatin1Char('(')) {
                open.append(m_groups.size());
                m_groups.append({i, -1});
            } else if (c == QLatin1Char(')') && !open.isEmpty()) {
                m_groups[open.takeLast()].end = i + 1;
            }
        }
    }
    // The end of the group that opens at `at` (a "(").
    qsizetype closedGroupEnd(qsizetype at) const
    {
        const auto group = std::lower_bound(m_groups.cbegin(), m_groups.cend(), at,
                                            [](const Group& g, qsizetype position) { return g.start < position; });
        return group != m_groups.cend() && group->start == at ? group->end : -1;
    }

private:
    struct Group {
        qsizetype start;
        qsizetype end;
    };
    QList<Group> m_groups;
};

// The end of an inline link's destination from `from` on, read as the Markdown engine reads it: a
// run without white space in which parentheses balance. It ends at white space, at the first ")"
// that closes nothing, or before a "(" that nothing closes.
qsizetype destinationEnd(const QString& text, qsizetype from, const ParenthesisGroups& groups)
{
    qsizetype i = from;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c.isSpace() || c == QLatin1Char(')'))
            break;
        if (c == QLatin1Char('(')) {
            const qsizetype closed = groups.closedGroupEnd(i);
            if (closed < 0)
                break;
            i = closed;
            continue;
        }
        ++i;
    }
    return i;
}

// Inline links and images: the opening up to "(", the destination, then the rest up to ")"
// (a title, say). A start where no link follows is passed by one character, as a pattern's
// search would.
void collectInline(Results& results, const QString& text, const QUrl& baseURL)
{
    const QRegularExpression start = detectorExpression(QPResourceDetector::InlineLinkStartPattern);
    const QRegularExpression end = detectorExpression(QPResourceDetector::InlineLinkEndPattern);
    if (!start.isValid() || !end.isValid())
        return;
    const SearchedText searched(text);
    const ParenthesisGroups groups(text);
    qsizetype from = 0;
    while (from < text.size()) {
        const QRegularExpressionMatch opening =
            start.match(searched.text(), from, QRegularExpression::NormalMatch, SearchedText::Unchecked);
        if (!opening.hasMatch())
            return;
        const qsizetype destination = opening.capturedEnd();
        const qsizetype destinationStop = destinationEnd(text, destination, groups);
        if (destinationStop > destination) {
            const QRegularExpressionMatch closing =
                end.match(searched.text(), destinationStop, QRegularExpression::NormalMatch,
                          QRegularExpression::AnchorAtOffsetMatchOption | SearchedText::Unchecked);
            if (closing.hasMatch()) {
                results.add(text, platform::Range(destination, destinationStop - destination), baseURL);
                from = closing.capturedEnd();
                continue;
            }
        }
        from = opening.capturedStart() + 1;
    }
}

} // namespace

std::optional<QList<QPResourceResult>> QPResourceDetector::detectLocalResources(const QString& text, const QUrl& baseURL)
{
    if (!baseURL.isLocalFile())
        return std::nullopt;
    Results results;
    collectInline(results, text, baseURL);
    collect(results, ReferenceDefinitionPattern, 4, text, baseURL);
    if (results.list.isEmpty())
        return std::nullopt;
    return results.list;
}

void QPResourceDetector::processRegex(const QString& pattern, const QString& content,
                                      const std::function<void(const QRegularExpressionMatch&)>& block)
{
    const QRegularExpression expression = detectorExpression(pattern);
    if (!expression.isValid()) {
        qWarning("QPResourceDetector: invalid pattern: %s", qPrintable(expression.errorString()));
        return;
    }
    const SearchedText searched(content);
    auto matches = expression.globalMatch(searched.text(), 0, QRegularExpression::NormalMatch, SearchedText::Unchecked);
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
    const platform::RegularFile file = platform::RegularFile::open(fileURL.toLocalFile());
    return isOpenPictureInDocumentFolder(file, fileURL, baseURL);
}

bool QPResourceDetector::isOpenPictureInDocumentFolder(const platform::RegularFile& file, const QUrl& fileURL,
                                                       const QUrl& baseURL)
{
    if (!file.isOpen() || !fileURL.isLocalFile() || !baseURL.isLocalFile())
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
    // A link inside the tree may lead anywhere; where the opened file really is must be inside too.
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    const QString realPath = file.realPath();
    if (realFolder.isEmpty() || realPath.isEmpty())
        return false;
    const QString prefix = realFolder.endsWith(QLatin1Char('/')) ? realFolder : realFolder + QLatin1Char('/');
    if (!realPath.startsWith(prefix))
        return false;
    for (const QString& component : realPath.mid(prefix.size()).split(QLatin1Char('/'))) {
        if (component.startsWith(QLatin1Char('.')))
            return false;
    }
    const std::optional<QByteArray> head = file.peekHead(16);
    return head && platform::startsLikePicture(*head);
}
