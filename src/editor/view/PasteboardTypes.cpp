/*
 * Maps the editor's pasteboard types onto QMimeData. hasType answers for one type, splitting
 * uri-list data into the file-names type when every URL is local and the URL type otherwise, and
 * the readers pull out each type's content. The URL readers prefer the text/x-moz-url flavour,
 * whose first line is the URL and whose second is its name, over the uri-list. A null data pointer
 * reads as no types and empty content.
 */
#include "editor/view/PasteboardTypes.h"

#include <QMimeData>

namespace Pasteboard {

namespace {
bool allLocal(const QList<QUrl>& urls)
{
    // An empty list counts as not local.
    if (urls.isEmpty())
        return false;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            return false;
    }
    return true;
}

// A line of the URL flavour, "url\ntitle", which is UTF-16 by convention.
QString urlFlavourLine(const QMimeData* data, int line)
{
    const QByteArray raw = data->data(PasteboardTypeURL);
    // The data is read as UTF-16 only when its byte count is even and it holds a zero byte, as
    // ASCII text in UTF-16 does; otherwise it is read as UTF-8.
    const QString text = raw.size() % 2 == 0 && raw.contains('\0')
                             ? QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData()), raw.size() / 2)
                             : QString::fromUtf8(raw);
    return text.section(QLatin1Char('\n'), line, line).trimmed();
}
} // namespace

bool hasType(const QMimeData* data, const QString& type)
{
    if (!data)
        return false;
    if (type == PasteboardTypeFileNames)
        return data->hasUrls() && allLocal(data->urls());
    if (type == PasteboardTypeURL)
        return data->hasFormat(PasteboardTypeURL) || (data->hasUrls() && !allLocal(data->urls()));
    if (type == PasteboardTypeString)
        return data->hasText();
    if (type == PasteboardTypeHTML)
        return data->hasHtml();
    // Generic data is present whenever the data carries any format at all.
    if (type == PasteboardTypeGenericData)
        return !data->formats().isEmpty();
    return data->hasFormat(type);
}

QStringList availableTypes(const QMimeData* data, const QStringList& wanted)
{
    QStringList out;
    for (const QString& type : wanted) {
        if (hasType(data, type))
            out.append(type);
    }
    return out;
}

QString string(const QMimeData* data) { return data ? data->text() : QString(); }

QString html(const QMimeData* data) { return data && data->hasHtml() ? data->html() : QString(); }

QList<QUrl> urls(const QMimeData* data)
{
    if (!data)
        return {};
    if (data->hasFormat(PasteboardTypeURL)) {
        const QString first = urlFlavourLine(data, 0);
        // An empty first line falls back to the uri-list URLs.
        if (!first.isEmpty())
            return {QUrl(first)};
    }
    return data->urls();
}

QString urlName(const QMimeData* data)
{
    if (!data || !data->hasFormat(PasteboardTypeURL))
        return QString();
    return urlFlavourLine(data, 1);
}

QStringList fileNames(const QMimeData* data)
{
    QStringList out;
    if (!data)
        return out;
    // Unlike hasType, this keeps the local files even when the list also holds remote URLs.
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            out.append(url.toLocalFile());
    }
    return out;
}

} // namespace Pasteboard
