/*
 * Finds the attachment characters in a text range and sizes each picture for drawing, and keeps a
 * small cache of decoded images. inlinePicturesInRange hands the layout each picture's index and
 * drawn size; InlinePictureImages::image then decodes a picture at that size in device pixels and
 * keeps the result, most recently used last.
 */
#include "editor/layout/InlinePictures.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

using platform::Range;

namespace {

// In units at zoom 1; the limit grows with zoom.
constexpr double maximumPictureHeight = 2000;
// How many decoded images are held; the least recently used goes first.
constexpr size_t keptImages = 24;

} // namespace

std::vector<InlinePicture> inlinePicturesInRange(const AttributedString& text, Range range, double zoom,
                                                 double availableWidth)
{
    std::vector<InlinePicture> pictures;
    text.enumerateAttribute(TextAttribute::Attachment, range, [&](const QVariant& value, Range run, bool&) {
        if (!value.canConvert<TextAttachment>())
            return;
        const TextAttachment attachment = value.value<TextAttachment>();
        if (!attachment.pixelSize.isValid() || attachment.pixelSize.isEmpty())
            return;
        QSizeF size = attachment.shownSize() * zoom;
        const double widest = std::max(1.0, availableWidth);
        // The width is narrowed first, keeping the aspect ratio, then the height: 3000 by 1500 at
        // zoom 1 in 600 of width becomes 600 by 300.
        if (size.width() > widest)
            size = QSizeF(widest, size.height() * widest / size.width());
        if (size.height() > maximumPictureHeight * zoom)
            size = QSizeF(size.width() * maximumPictureHeight * zoom / size.height(), maximumPictureHeight * zoom);
        // Never smaller than one unit either way.
        size = size.expandedTo(QSizeF(1, 1));
        // Each attachment character of the run becomes one picture, indexed from the start of
        // range; other characters of the run are passed over.
        for (qsizetype i = run.location; i < run.end(); ++i)
            if (text.characterAt(i) == QChar(attachmentCharacter))
                pictures.push_back(InlinePicture{i - range.location, size, attachment});
    });
    return pictures;
}

QImage InlinePictureImages::image(const TextAttachment& attachment, QSize devicePixels)
{
    // Entries match by the address of the contents' bytes and by the decoded size, so one picture
    // drawn at two sizes is held twice.
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) {
        return entry.contents.constData() == attachment.contents.constData() && entry.size == devicePixels;
    });
    if (found != m_entries.end()) {
        // A hit moves to the back, where the most recently used entry stays.
        std::rotate(found, found + 1, m_entries.end());
        return m_entries.back().image;
    }
    QByteArray bytes = attachment.contents;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Decoded straight to the size drawn: a large photograph never sits in memory whole.
    reader.setScaledSize(devicePixels);
    const QImage image = reader.read();
    // A picture that fails to decode is kept too, as a null image, so it is not read again at that
    // size.
    if (m_entries.size() >= keptImages)
        m_entries.erase(m_entries.begin());
    m_entries.push_back(Entry{attachment.contents, devicePixels, image});
    return image;
}
