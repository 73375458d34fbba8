#include "export/RichTextData.h"

#include "editor/rtf/RTFDocumentWriter.h"
#include "editor/text/TextFootnote.h"
#include "export/ExportFileWriting.h"
#include "editor/text/TextAttachment.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QUuid>

#include <functional>

namespace {

const QString placeholderPrefix = QStringLiteral("QUILLOPICTURE");

// The widest a picture is shown: a page's text column (6.5 inches) in twips.
constexpr int maximumPictureWidthTwips = 9360;

struct Picture {
    qsizetype index;
    TextAttachment attachment;
};

std::vector<Picture> pictures(const AttributedString& text)
{
    std::vector<Picture> found;
    text.enumerateAttribute(TextAttribute::Attachment, {0, text.length()},
                            [&](const QVariant& value, platform::Range range, bool&) {
                                if (!value.isValid() || !value.canConvert<TextAttachment>())
                                    return;
                                const TextAttachment attachment = value.value<TextAttachment>();
                                for (qsizetype i = range.location; i < range.location + range.length; ++i)
                                    if (text.characterAt(i) == QChar(attachmentCharacter))
                                        found.push_back({i, attachment});
                            });
    return found;
}

// Pictures go through the RTF writer as unique ASCII words, replaced afterwards by what the
// target form needs; the writer keeps such words as they are.
QByteArray rtfWithPictures(const AttributedString& text, const std::function<QByteArray(const TextAttachment&)>& pictureRTF)
{
    const std::vector<Picture> found = pictures(text);
    if (found.empty())
        return RTFDocumentWriter::write(text);
    AttributedString marked = text;
    const QString token = placeholderPrefix + QUuid::createUuid().toString(QUuid::Id128).toUpper();
    // From the end, so earlier indexes stay valid.
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        const QString word = QStringLiteral("%1X%2X").arg(token).arg(it - found.rbegin());
        marked.replaceCharacters({it->index, 1}, word);
        marked.removeAttribute(TextAttribute::Attachment, {it->index, word.size()});
    }
    QByteArray out = RTFDocumentWriter::write(marked);
    for (size_t k = 0; k < found.size(); ++k) {
        const qsizetype reversed = qsizetype(found.size() - 1 - k);
        const QByteArray word = QStringLiteral("%1X%2X").arg(token).arg(reversed).toLatin1();
        out.replace(word, pictureRTF(found[k].attachment));
    }
    return out;
}

QSize goalTwips(const QSize& pixels)
{
    // A pixel is three quarters of a point; a point is twenty twips.
    int width = pixels.width() * 15;
    int height = pixels.height() * 15;
    if (width > maximumPictureWidthTwips && width > 0) {
        height = int(qint64(height) * maximumPictureWidthTwips / width);
        width = maximumPictureWidthTwips;
    }
    return {width, height};
}

QByteArray embeddedPicture(const TextAttachment& attachment)
{
    QByteArray format;
    {
        QByteArray bytes = attachment.contents;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        format = QImageReader::imageFormat(&buffer);
    }
    QByteArray data = attachment.contents;
    QByteArray blip = "\\pngblip";
    if (format == "jpeg" || format == "jpg") {
        blip = "\\jpegblip";
    } else if (format != "png") {
        // Other formats travel as PNG, which every RTF reader knows.
        QImage image = QImage::fromData(attachment.contents);
        if (image.isNull())
            return {};
        data.clear();
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    const QSize goal = goalTwips(attachment.pixelSize);
    QByteArray out = "{\\pict" + blip + "\\picw" + QByteArray::number(attachment.pixelSize.width()) + "\\pich"
                     + QByteArray::number(attachment.pixelSize.height()) + "\\picwgoal" + QByteArray::number(goal.width())
                     + "\\pichgoal" + QByteArray::number(goal.height()) + "\n";
    const QByteArray hex = data.toHex();
    for (qsizetype i = 0; i < hex.size(); i += 128)
        out += hex.mid(i, 128) + '\n';
    out += '}';
    return out;
}

QByteArray packagePicture(const TextAttachment& attachment)
{
    const QSize goal = goalTwips(attachment.pixelSize);
    QByteArray name;
    for (QChar c : attachment.fileName) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}')
            name += '\\' + QByteArray(1, char(u));
        else if (u < 0x80)
            name += char(u);
        else
            name += "\\u" + QByteArray::number(int(qint16(u))) + '?';
    }
    return "{{\\NeXTGraphic " + name + " \\width" + QByteArray::number(goal.width()) + " \\height"
           + QByteArray::number(goal.height()) + "}\\'ac}";
}

} // namespace

namespace RichTextData {

bool hasAttachments(const AttributedString& text)
{
    bool found = false;
    text.enumerateAttribute(TextAttribute::Attachment, {0, text.length()},
                            [&](const QVariant& value, platform::Range, bool& stop) {
                                if (value.isValid() && !value.isNull()) {
                                    found = true;
                                    stop = true;
                                }
                            });
    return found;
}

DocumentType documentType(const AttributedString& text)
{
    return hasAttachments(text) ? DocumentType::RTFD : DocumentType::RTF;
}

QByteArray rtf(const AttributedString& text)
{
    return rtfWithPictures(text, embeddedPicture);
}

QString plainText(const AttributedString& text)
{
    auto flattened = [](QString plain) {
        plain.remove(QChar(attachmentCharacter));
        plain.replace(QChar(0x2028), QLatin1Char('\n'));
        return plain;
    };
    QString plain = flattened(text.string());
    // Plain text has no notes: they follow the text, each after its mark.
    QString notes;
    text.enumerateAttribute(TextAttribute::Footnote, {0, text.length()}, [&](const QVariant& value, platform::Range range, bool&) {
        if (!value.canConvert<TextFootnote>())
            return;
        const TextFootnote note = value.value<TextFootnote>();
        notes += QStringLiteral("\n%1 %2").arg(text.substring(range), flattened(note.text.string()));
    });
    if (!notes.isEmpty())
        plain += QLatin1Char('\n') + notes;
    return plain;
}

std::optional<platform::Error> writeRTFDPackage(const AttributedString& text, const QString& path)
{
    const QFileInfo target(path);
    QDir parent = target.absoluteDir();
    if (!parent.exists())
        return fileWriteError(path, QStringLiteral("The folder does not exist."));
    // The package is built beside its destination and renamed into place when complete.
    const QString building = parent.filePath(QStringLiteral(".%1.%2.tmp").arg(target.fileName(), QUuid::createUuid().toString(QUuid::Id128)));
    if (!QDir().mkpath(building))
        return fileWriteError(path, QStringLiteral("The package folder could not be made."));
    auto fail = [&](const QString& reason) {
        QDir(building).removeRecursively();
        return fileWriteError(path, reason);
    };
    for (const Picture& picture : pictures(text)) {
        if (std::optional<platform::Error> error =
                writeFileAtomically(QDir(building).filePath(picture.attachment.fileName), picture.attachment.contents)) {
            QDir(building).removeRecursively();
            return error;
        }
    }
    const QByteArray body = rtfWithPictures(text, packagePicture);
    if (std::optional<platform::Error> error = writeFileAtomically(QDir(building).filePath(QStringLiteral("TXT.rtf")), body)) {
        QDir(building).removeRecursively();
        return error;
    }
    QString previous;
    if (target.exists()) {
        previous = building + QStringLiteral(".old");
        if (!QDir().rename(path, previous))
            return fail(QStringLiteral("The existing file could not be replaced."));
    }
    if (!QDir().rename(building, path)) {
        if (!previous.isEmpty())
            QDir().rename(previous, path);
        return fail(QStringLiteral("The package could not be moved into place."));
    }
    if (!previous.isEmpty()) {
        if (QFileInfo(previous).isDir())
            QDir(previous).removeRecursively();
        else
            QFile::remove(previous);
    }
    return std::nullopt;
}

} // namespace RichTextData
