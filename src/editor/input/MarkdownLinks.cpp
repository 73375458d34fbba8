// The Markdown processor's links: the link and image commands, and paste and drop, which turn
// files and URLs into Markdown links and bring text in with the document's line endings.

#include "editor/input/InputEditing.h"
#include "editor/input/MarkdownTextInputProcessor.h"
#include "editor/layout/QuilloLayoutManager.h"
#include "editor/text/AttributedStringAdditions.h"
#include "editor/text/GuardedRegex.h"
#include "editor/text/TextStorage.h"
#include "editor/view/PasteboardTypes.h"
#include "editor/view/TextHost.h"
#include "platform/Localization.h"
#include "regex/RegexFacadeAdditions.h"

#include <QFileInfo>
#include <QMimeData>
#include <QMimeDatabase>

using platform::Range;
using InputEditing::NewTextAttributes;

namespace {

// The older name of the plain-string type, and the second rich-text type.
const QString legacyPlainStringType = QStringLiteral("text/plain;charset=utf-8");
// isPlainStringType treats this type and the legacy plain type the same as the two main string and
// RTF types.
const QString applicationRTFType = QStringLiteral("application/rtf");

// A URL with a scheme that names a file or a host.
std::optional<QUrl> linkableURL(const QString& text, bool fileAllowed)
{
    // It needs a valid strict URL with a scheme, and then a host or, where allowed, a local file.
    // "example" has no scheme and "mailto:x" has no host, so both give nothing.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    if (!url.host().isEmpty() || (fileAllowed && url.isLocalFile()))
        return url;
    return std::nullopt;
}

bool isImageURL(const QUrl& url)
{
    // A local file is typed by the file itself, a remote URL only by the name at the end of its
    // path; any image type among the candidates counts.
    const QMimeDatabase database;
    if (url.isLocalFile())
        return database.mimeTypeForFile(url.toLocalFile()).name().startsWith(QLatin1String("image/"));
    for (const QMimeType& type : database.mimeTypesForFileName(url.path())) {
        if (type.name().startsWith(QLatin1String("image/")))
            return true;
    }
    return false;
}

// The target of a link to the URL: files next to the document, or below its folder, are
// relative to it once the document has a file.
QString linkTarget(const QUrl& url, const QString& text, const QString& documentPath)
{
    // An unsaved document has no folder to be relative to, so the link keeps the text as it was
    // given.
    if (documentPath.isEmpty() || !url.isLocalFile())
        return text;
    // The trailing slash means a match only takes files below the folder. With a document in
    // /notes, /notes/img/x.png gives "img/x.png", but a file in /notesX stays absolute. Both sides
    // are fully encoded, so a space stays %20 in the target.
    const QString folder =
        QUrl::fromLocalFile(QFileInfo(documentPath).absolutePath() + QLatin1Char('/')).toString(QUrl::FullyEncoded);
    const QString target = url.toString(QUrl::FullyEncoded);
    return target.startsWith(folder) ? target.mid(folder.size()) : target;
}

// Where a format's title slot starts.
qsizetype titleSlotOffset(const QString& format) { return format.indexOf(QLatin1String("%@")); }

} // namespace

bool MarkdownTextInputProcessor::isPlainStringType(const QString& type)
{
    return type == PasteboardTypeString || type == legacyPlainStringType || type == PasteboardTypeRTF
           || type == applicationRTFType;
}

// --- Building links ----------------------------------------------------------------------------------

QString MarkdownTextInputProcessor::linkWithPlaceholder(const QString& format, const std::optional<QString>& text,
                                                        bool* isURL) const
{
    // With no text, both slots of the format stay empty.
    if (!text)
        return InputEditing::format(format, {QString(), QString()});
    // A URL fills the target slot and leaves the title empty; any other text becomes the title.
    if (const std::optional<QUrl> url = linkableURL(*text, true)) {
        if (isURL)
            *isURL = true;
        return InputEditing::format(format, {QString(), linkTarget(*url, *text, m_textView->representedFilePath())});
    }
    if (isURL)
        *isURL = false;
    return InputEditing::format(format, {*text, QString()});
}

Range MarkdownTextInputProcessor::insertPlaceholder(const QString& format, qsizetype startLocation)
{
    const Range selection = m_textView->selectedRange();
    // With nothing selected, the empty link is inserted with the typing attributes, and the caret
    // lands startLocation characters into it.
    if (selection.length == 0) {
        InputEditing::replaceCharacters(*m_textView, selection, linkWithPlaceholder(format, std::nullopt, nullptr),
                                        NewTextAttributes::Typing);
        return Range(selection.location + startLocation, 0);
    }
    const QString selected = m_textStorage->substring(selection);
    // A selection across lines returns not found, and placePlaceholder beeps on that.
    for (const QChar c : selected) {
        if (isLineTerminator(c))
            return Range(Range::notFound, 0);  // a link never spans lines
    }

    // The selection grows to whole words. If that selects nothing, the original location is used
    // with no length, and an empty title is inserted there.
    m_textView->selectWord();
    Range words = m_textView->selectedRange();
    if (words.length == 0)
        words = Range(selection.location, 0);
    bool isURL = false;
    const QString link = linkWithPlaceholder(format, m_textStorage->substring(words), &isURL);
    // A URL leaves the caret at the start of the empty title. Other text puts it before the link's
    // last character: a 10-character link at 50 puts it at 59.
    const qsizetype position = isURL ? words.location + startLocation : words.location + link.size() - 1;
    InputEditing::replaceCharacters(*m_textView, words, link);
    return Range(position, 0);
}

bool MarkdownTextInputProcessor::placePlaceholder(const QString& format, qsizetype startLocation)
{
    const Range range = insertPlaceholder(format, startLocation);
    if (range.isNotFound())
        m_textView->beep();
    else
        m_textView->setSelectedRange(range);
    // Handled even after a beep, so the view does nothing more with the command.
    return true;
}

bool MarkdownTextInputProcessor::handleInsertLinkPlaceholder() { return placePlaceholder(linkFormat(), 1); }

bool MarkdownTextInputProcessor::handleInsertImagePlaceholder() { return placePlaceholder(imageFormat(), 2); }

// --- Paste and drop ----------------------------------------------------------------------------------

bool MarkdownTextInputProcessor::handleReadSelectionFromPasteboard(const QMimeData* pasteboard, const QString& type)
{
    // A URL pasted from a browser stays the text of the URL: the view's ordinary paste.
    if (type == PasteboardTypeURL)
        return false;
    // Pasted plain text is never turned into a link; only a drop asks for URL extraction.
    return processPasteboard(pasteboard, type, false);
}

bool MarkdownTextInputProcessor::handleDraggingOperation(const DraggingInfo& info)
{
    // Moving text inside the document is the view's own.
    if (info.sourceIsThisView)
        return false;
    const QMimeData* pasteboard = info.pasteboard;
    QString type;
    // File names win over a URL, and a URL wins over text; RTF is read as a plain string.
    if (Pasteboard::hasType(pasteboard, PasteboardTypeFileNames))
        type = PasteboardTypeFileNames;
    else if (Pasteboard::hasType(pasteboard, PasteboardTypeURL))
        type = PasteboardTypeURL;
    else if (Pasteboard::hasType(pasteboard, PasteboardTypeString) || Pasteboard::hasType(pasteboard, PasteboardTypeRTF)
             || Pasteboard::hasType(pasteboard, applicationRTFType))
        type = PasteboardTypeString;
    else
        return false;

    // The drop point is in view coordinates. Taking off the container inset gives the point in the
    // text, and the caret is put there so that processPasteboard's replaceSelection inserts at the
    // drop point.
    const QSizeF inset = m_textView->textContainerInset();
    const QPointF point = info.location - QPointF(inset.width(), inset.height());
    m_textView->setSelectedRange(Range(m_textView->layoutManager()->insertionIndexForPoint(point), 0));
    return processPasteboard(pasteboard, type, true);
}

bool MarkdownTextInputProcessor::processPasteboard(const QMimeData* pasteboard, const QString& type, bool extractURL)
{
    // Stays not found for a reader that sets nothing, and then the selection is left as the
    // insertion leaves it.
    Range insertion(Range::notFound, 0);
    std::optional<QString> text;
    if (type == PasteboardTypeFileNames)
        text = stringFromPasteboardWithFilenames(pasteboard, &insertion);
    else if (type == PasteboardTypeURL)
        text = stringFromPasteboardWithURL(pasteboard, &insertion);
    else if (isPlainStringType(type))
        text = stringFromPasteboardWithString(pasteboard, type, &insertion, extractURL);
    else
        return false;
    // Nothing to insert: false lets the view handle the paste or drop its own way.
    if (!text || text->isEmpty())
        return false;
    InputEditing::replaceSelection(*m_textView, *text);
    if (!insertion.isNotFound())
        m_textView->setSelectedRange(insertion);
    return true;
}

std::optional<QString> MarkdownTextInputProcessor::stringFromPasteboardWithFilenames(const QMimeData* pasteboard,
                                                                                    Range* insertionRange) const
{
    // Each dropped path becomes a file URL, and so a link or image with the localized title
    // placeholder.
    QList<QUrl> urls;
    for (const QString& path : Pasteboard::fileNames(pasteboard))
        urls.append(QUrl::fromLocalFile(path));
    if (urls.isEmpty())
        return std::nullopt;
    return stringFromPastedURLs(urls, platform::localized("title"), insertionRange);
}

std::optional<QString> MarkdownTextInputProcessor::stringFromPasteboardWithURL(const QMimeData* pasteboard,
                                                                              Range* insertionRange) const
{
    const QList<QUrl> urls = Pasteboard::urls(pasteboard);
    // Only the first URL is used; its title comes from the pasteboard's name for it when there is
    // one.
    if (urls.isEmpty() || !urls.first().isValid())
        return std::nullopt;
    QString title = Pasteboard::urlName(pasteboard);
    if (title.isEmpty())
        title = platform::localized("title");
    return stringFromPastedURLs({urls.first()}, title, insertionRange);
}

std::optional<QString> MarkdownTextInputProcessor::stringFromPasteboardWithString(const QMimeData* pasteboard,
                                                                                 const QString&,
                                                                                 Range* insertionRange,
                                                                                 bool extractURL) const
{
    // Rich text is read as its plain string.
    QString text = Pasteboard::string(pasteboard);
    // Only a drop tries this, and only when the whole text is one URL with a host; a file URL in
    // text stays text.
    if (extractURL) {
        if (const std::optional<QUrl> url = linkableURL(text, false))
            return stringFromPastedURLs({*url}, platform::localized("title"), insertionRange);
    }
    // The lookbehind converts only a bare "\n", so an existing "\r\n" does not become "\r\r\n".
    // Otherwise every "\r\n" becomes "\n", and a lone "\r" stays.
    if (hasWindowsCompatibleLineEndings(*m_textStorage)) {
        // Pasted as it came when ICU cannot convert it: the text is the writer's either way.
        GuardedRegex::run(GuardedRegex::noTimeLimit, [&] {
            RegexFacadeAdditions::replaceOccurrencesOfRegex(text, QStringLiteral("(?<!\r)\n"), QStringLiteral("\r\n"));
        });
    } else {
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    }
    const qsizetype location = m_textView->selectedRange().location;
    if (insertionRange)
        *insertionRange = extractURL ? Range(location, text.size()) : Range(location + text.size(), 0);
    return text;
}

QString MarkdownTextInputProcessor::stringFromPastedURLs(const QList<QUrl>& urls, const QString& titlePlaceholder,
                                                         Range* insertionRange) const
{
    QStringList links;
    // The offset comes from the first URL's format only, because the final selection covers the
    // title placeholder of the first link; the links are joined by single spaces.
    qsizetype firstTitleOffset = 1;
    for (const QUrl& url : urls) {
        const QString format = isImageURL(url) ? imageFormat() : linkFormat();
        const QString target =
            linkTarget(url, url.toString(QUrl::FullyEncoded), m_textView->representedFilePath());
        const QString link = InputEditing::format(format, {titlePlaceholder, target});
        if (links.isEmpty())
            firstTitleOffset = titleSlotOffset(format);
        links.append(link);
    }
    if (insertionRange)
        *insertionRange = Range(m_textView->selectedRange().location + firstTitleOffset, titlePlaceholder.size());
    return links.join(QLatin1Char(' '));
}
