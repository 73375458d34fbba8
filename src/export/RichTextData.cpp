/*
 * Turns rich text into RTF bytes, plain text and RTFD packages. plainText drops placeholders,
 * turns line separators into newlines and appends the footnotes. writeRTFDPackage writes each
 * picture's bytes under its own file name in a hidden folder beside the destination, adds TXT.rtf
 * whose pictures refer to those files, and then swaps the folder into place.
 */
#include "export/RichTextData.h"

#include "editor/rtf/RTFDocumentWriter.h"
#include "editor/text/TextFootnote.h"
#include "export/ExportFileWriting.h"
#include "editor/text/TextAttachment.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace {

struct Picture {
    qsizetype index;
    TextAttachment attachment;
};

// Makes one entry per placeholder character, not per attribute run, so a run covering two
// placeholders with one attachment gives two entries. Values that are not TextAttachment are
// skipped.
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

QByteArray packagePicture(const TextAttachment& attachment)
{
    const QSize goal = RTFDocumentWriter::pictureGoalTwips(attachment.shownSize());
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
    // Stops at the first valid, non-null attachment value. Unlike pictures(), it checks neither
    // the value's type nor the placeholder.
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
    return RTFDocumentWriter::write(text);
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
        // The mark is the note's range in the original text. For example, "Hi¹" with the note
        // "Source" gives "Hi¹\n\n¹ Source".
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
        // A failed picture write returns its own error after the half-built folder is removed.
        if (std::optional<platform::Error> error =
                writeFileAtomically(QDir(building).filePath(picture.attachment.fileName), picture.attachment.contents)) {
            QDir(building).removeRecursively();
            return error;
        }
    }
    // Pictures in the body go through packagePicture, so the RTF names each file and its size
    // instead of carrying the bytes.
    const QByteArray body = RTFDocumentWriter::write(text, {0, text.length()}, {}, packagePicture);
    if (std::optional<platform::Error> error = writeFileAtomically(QDir(building).filePath(QStringLiteral("TXT.rtf")), body)) {
        QDir(building).removeRecursively();
        return error;
    }
    QString previous;
    // An existing file or package is first moved aside under the build folder's name plus ".old",
    // so it can be put back if the new package fails to move in.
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
    // The old copy may be a package folder or a plain file, and each kind is removed its own way.
    if (!previous.isEmpty()) {
        if (QFileInfo(previous).isDir())
            QDir(previous).removeRecursively();
        else
            QFile::remove(previous);
    }
    return std::nullopt;
}

} // namespace RichTextData
