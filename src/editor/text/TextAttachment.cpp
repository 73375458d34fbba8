/*
 * Turns what HTML gives a picture into an attachment: CSS lengths and declaration lists become
 * text units, and a src is read either from a base64 data: address or from a local file. The bytes
 * are kept only when QImageReader reports a size for them. showAt then fits a document's size to
 * the picture's proportions and drops it when no picture can have it.
 */
#include "editor/text/TextAttachment.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

#include <utility>

void TextAttachment::showAt(QSizeF size)
{
    // Without a pixel size the proportions are unknown, so a side given as 0 stays 0 and the size
    // is dropped below. Pixels 400×200 with a size of 300×0 give 300×150.
    if (pixelSize.isValid() && !pixelSize.isEmpty()) {
        const double aspect = double(pixelSize.height()) / pixelSize.width();
        if (size.width() > 0 && size.height() == 0)
            size.setHeight(size.width() * aspect);
        else if (size.height() > 0 && size.width() == 0)
            size.setWidth(size.height() / aspect);
    }
    // A size not positive on both sides, or above largestDisplaySide on either, becomes empty, and
    // shownSize falls back to the pixels.
    displaySize = displaySizeIfSound(size);
}

std::optional<double> TextAttachment::cssLength(QStringView length)
{
    length = length.trimmed();
    // Only digits and dots are taken as the number, so a leading minus leaves it empty and
    // unparsed. "1.25in" gives 1.25 and "in", so 120 units; "90pt" gives 120; "50%" fails on its
    // unit.
    qsizetype numberEnd = 0;
    while (numberEnd < length.size() && (length.at(numberEnd).isDigit() || length.at(numberEnd) == QLatin1Char('.')))
        ++numberEnd;
    bool isNumber = false;
    const double number = length.left(numberEnd).toDouble(&isNumber);
    if (!isNumber)
        return std::nullopt;
    const QStringView unit = length.mid(numberEnd).trimmed();
    // An empty unit counts as pixels, as in "120".
    static const std::pair<QLatin1StringView, double> unitsPerLength[] = {
        {QLatin1StringView(""), 1},
        {QLatin1StringView("px"), 1},
        {QLatin1StringView("pt"), unitsPerInch / 72},
        {QLatin1StringView("pc"), unitsPerInch / 6},
        {QLatin1StringView("in"), unitsPerInch},
        {QLatin1StringView("cm"), unitsPerInch / 2.54},
        {QLatin1StringView("mm"), unitsPerInch / 25.4},
    };
    for (const auto& [name, units] : unitsPerLength)
        if (unit.compare(name, Qt::CaseInsensitive) == 0)
            return number * units;
    return std::nullopt;
}

QSizeF TextAttachment::cssSize(QStringView style)
{
    QSizeF size(0, 0);
    // Declarations are taken in order, so a later width or height replaces an earlier one; a
    // property other than exactly width or height, such as max-width, is ignored.
    for (const QStringView declaration : style.split(QLatin1Char(';'))) {
        const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QStringView property = declaration.left(colon).trimmed();
        const std::optional<double> length = cssLength(declaration.mid(colon + 1));
        if (!length)
            continue;
        if (property.compare(QLatin1StringView("width"), Qt::CaseInsensitive) == 0)
            size.setWidth(*length);
        else if (property.compare(QLatin1StringView("height"), Qt::CaseInsensitive) == 0)
            size.setHeight(*length);
    }
    return size;
}

namespace {

// The bytes of a "data:[type];base64,..." address, when they can be within the bound: the length
// of the text is judged before anything is decoded.
std::optional<QByteArray> dataAddressContents(const QString& src)
{
    const qsizetype comma = src.indexOf(QLatin1Char(','));
    if (comma < 0 || !QStringView(src).left(comma).endsWith(QLatin1StringView(";base64"), Qt::CaseInsensitive))
        return std::nullopt;
    const qsizetype encoded = src.size() - comma - 1;
    // Every 3 bytes take 4 characters, rounded up, so a bound of 3 bytes admits 4 characters;
    // every character after the comma counts.
    if (encoded > (TextAttachment::maximumContentsSize + 2) / 3 * 4)
        return std::nullopt;
    QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(QStringView(src).mid(comma + 1).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

} // namespace

std::optional<TextAttachment> TextAttachment::fromPictureFile(const QString& src, const QUrl& base)
{
    if (src.isEmpty())
        return std::nullopt;
    QString name;
    std::optional<QByteArray> contents;
    if (src.startsWith(QLatin1StringView("data:"), Qt::CaseInsensitive)) {
        contents = dataAddressContents(src);
    } else {
        QUrl url(src);
        if (url.isRelative()) {
            if (!base.isValid() || base.isEmpty())
                return std::nullopt;
            url = base.resolved(url);
        }
        // An address that resolves to anything but a local file is refused before anything is
        // read.
        if (!url.isLocalFile())
            return std::nullopt;
        const QString path = url.toLocalFile();
        name = QFileInfo(path).fileName();
        contents = platform::readPictureFile(path);
    }
    if (!contents)
        return std::nullopt;
    TextAttachment attachment{name, std::move(*contents), {}, {}};
    // The reader works on the attachment's own bytes, so it can only be set up after they are
    // moved in.
    QBuffer buffer(&attachment.contents);
    QImageReader reader(&buffer);
    // When the reader can report no size from the bytes, they are taken as no picture.
    attachment.pixelSize = reader.size();
    if (!attachment.pixelSize.isValid())
        return std::nullopt;
    if (attachment.fileName.isEmpty()) {
        const QByteArray format = reader.format();
        // Only a data: address leaves the name empty here, so it gets one from the format, such as
        // "picture.png".
        attachment.fileName = format.isEmpty() ? QStringLiteral("picture") : QStringLiteral("picture.") + QString::fromLatin1(format);
    }
    return attachment;
}
