#include "export/PreviewBlockGroups.h"

#include <QStringView>

#include <algorithm>
#include <vector>

namespace previewblocks {

namespace {

struct Group {
    qsizetype start = 0;
    qsizetype text = 0;
    qsizetype codeLines = 0;
    qsizetype blocks = 0;
};

// Whether a tag name is one of the names, in any case. Names of other lengths are passed over
// without a comparison: the scan meets hundreds of thousands of tags on a long page.
template<size_t N>
bool isOneOf(QStringView name, const QLatin1String (&names)[N])
{
    for (const QLatin1String& n : names)
        if (n.size() == name.size() && name.compare(n, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool isVoidElement(QStringView name)
{
    static const QLatin1String names[] = {
        QLatin1String("area"),  QLatin1String("base"),   QLatin1String("br"),    QLatin1String("col"),
        QLatin1String("embed"), QLatin1String("hr"),     QLatin1String("img"),   QLatin1String("input"),
        QLatin1String("keygen"), QLatin1String("link"),  QLatin1String("meta"),  QLatin1String("param"),
        QLatin1String("source"), QLatin1String("track"), QLatin1String("wbr")};
    return isOneOf(name, names);
}

// Elements whose content is text up to their closing tag, whatever it looks like.
bool isRawTextElement(QStringView name)
{
    static const QLatin1String names[] = {
        QLatin1String("script"),  QLatin1String("style"),    QLatin1String("textarea"),
        QLatin1String("title"),   QLatin1String("xmp"),      QLatin1String("iframe"),
        QLatin1String("noembed"), QLatin1String("noframes"), QLatin1String("noscript"),
        QLatin1String("plaintext")};
    return isOneOf(name, names);
}

bool sameName(QStringView a, QStringView b)
{
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// The end of a tag that starts at `from` ('<'): the index of its closing '>', quotes respected;
// -1 when there is none.
qsizetype tagEnd(const QString& html, qsizetype from)
{
    QChar quote;
    for (qsizetype i = from + 1; i < html.size(); ++i) {
        const QChar c = html.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return i;
        }
    }
    return -1;
}

bool startsGroup(QStringView tag)
{
    return tag == u"<p>" || tag == u"<pre>" || tag == u"<table>";
}

} // namespace

QString groupTopLevelBlocks(const QString& body, qsizetype groupLength)
{
    std::vector<Group> groups(1);
    // The elements open at the scan's place, innermost last; as in a browser, a closing tag
    // closes the innermost element of its name with those inside it, and one that closes
    // nothing is ignored.
    std::vector<QStringView> open;
    int codeDepth = 0;
    auto isCode = [](QStringView name) { return sameName(name, u"pre"); };
    const qsizetype n = body.size();
    qsizetype i = 0;
    bool following = true;  // false once the markup is past what the scan can follow
    while (i < n && following) {
        if (body.at(i) != u'<') {
            const QChar* text = body.constData();
            qsizetype count = 0;
            if (codeDepth > 0) {
                for (; i < n && text[i] != u'<'; ++i)
                    count += text[i] == u'\n';
                groups.back().codeLines += count;
            } else {
                for (; i < n && text[i] != u'<'; ++i)
                    count += !text[i].isSpace();
                groups.back().text += count;
            }
            continue;
        }
        if (QStringView(body).mid(i, 4) == u"<!--") {
            const qsizetype end = body.indexOf(QLatin1String("-->"), i + 4);
            if (end < 0)
                following = false;
            i = end < 0 ? n : end + 3;
            continue;
        }
        const bool closing = i + 1 < n && body.at(i + 1) == u'/';
        qsizetype nameStart = i + (closing ? 2 : 1);
        qsizetype nameEnd = nameStart;
        while (nameEnd < n && (body.at(nameEnd).isLetterOrNumber() || body.at(nameEnd) == u'-'))
            ++nameEnd;
        if (nameEnd == nameStart || !body.at(nameStart).isLetter()) {
            // Not a tag ("<!DOCTYPE", "<?", a lone "<"): a declaration is skipped, text counted.
            if (nameStart < n && (body.at(nameStart) == u'!' || body.at(nameStart) == u'?')) {
                const qsizetype end = tagEnd(body, i);
                if (end < 0)
                    following = false;
                i = end < 0 ? n : end + 1;
            } else {
                ++groups.back().text;
                ++i;
            }
            continue;
        }
        const qsizetype end = tagEnd(body, i);
        if (end < 0) {
            following = false;
            break;
        }
        const QStringView name = QStringView(body).mid(nameStart, nameEnd - nameStart);
        const QStringView tag = QStringView(body).mid(i, end + 1 - i);
        if (closing) {
            auto match = std::find_if(open.rbegin(), open.rend(), [&](QStringView o) { return sameName(o, name); });
            if (match != open.rend()) {
                while (open.size() > size_t(match.base() - open.begin()) - 1) {
                    codeDepth -= isCode(open.back()) ? 1 : 0;
                    open.pop_back();
                }
            } else if (sameName(name, u"div")) {
                // A browser would close the group's own container here.
                following = false;
            }
            i = end + 1;
            continue;
        }
        if (open.empty()) {
            // A top-level block: the engine starts each on a line of its own.
            const bool lineStart = i == 0 || body.at(i - 1) == u'\n';
            if (lineStart && startsGroup(tag) && i - groups.back().start >= groupLength)
                groups.push_back(Group{i});
            ++groups.back().blocks;
        }
        i = end + 1;
        if (isRawTextElement(name)) {
            // Its text runs to its closing tag, which may look like anything but that.
            const QString close = QStringLiteral("</") + name.toString();
            const qsizetype closeAt = body.indexOf(close, i, Qt::CaseInsensitive);
            if (closeAt < 0) {
                following = false;
                break;
            }
            groups.back().text += closeAt - i;
            i = closeAt;
            open.push_back(name);  // its closing tag comes next
            continue;
        }
        if (!isVoidElement(name) && tag.at(tag.size() - 2) != u'/') {
            open.push_back(name);
            codeDepth += isCode(name) ? 1 : 0;
        }
    }
    if (groups.size() < 2)
        return body;

    QString page;
    page.reserve(n + qsizetype(groups.size()) * 80);
    for (size_t g = 0; g < groups.size(); ++g) {
        const Group& group = groups[g];
        const qsizetype groupEnd = g + 1 < groups.size() ? groups[g + 1].start : n;
        page += QStringLiteral("<div class=\"%1\" data-quillo-size=\"%2 %3 %4\">")
                    .arg(groupClass)
                    .arg(group.text)
                    .arg(group.codeLines)
                    .arg(group.blocks);
        page += QStringView(body).mid(group.start, groupEnd - group.start);
        page += QStringLiteral("</div>\n");
    }
    return page;
}

} // namespace previewblocks
