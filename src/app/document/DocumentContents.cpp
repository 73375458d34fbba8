#include "app/document/DocumentContents.h"

#include "editor/text/TextCounters.h"
#include "platform/Progress.h"

#include <QFileInfo>

DocumentContents DocumentContents::read(const QUrl& url, DocumentFormat format, platform::Progress* progress,
                                        const AttributedString::Snapshot* replacing, const QString* base,
                                        bool keepsCharacters)
{
    DocumentContents contents;
    const std::optional<QByteArray> bytes = AttributedStringFile::readBytes(url, &contents.error, progress);
    if (!bytes)
        return contents;
    const QString path = url.toLocalFile();
    const QString extension = QFileInfo(path).suffix();
    contents.signature = FileSignature::ofBytes(*bytes, path);
    TextReadingOptions options;
    options.baseURL = url;
    options.progress = progress;
    contents.text = AttributedStringFile::read(*bytes, extension, options, &contents.attributes, &contents.error);
    if (contents.text && contents.attributes.characterEncoding == StringEncodings::MacOSRoman
        && format != DocumentFormatRichText) {
        // Text that reads as Mac OS Roman is read again as UTF-8; only when that fails is it
        // Mac OS Roman.
        options.characterEncoding = StringEncodings::UTF8;
        TextDocumentAttributes attributes;
        platform::Error retryError;
        if (std::optional<AttributedString> text =
                AttributedStringFile::read(*bytes, extension, options, &attributes, &retryError)) {
            contents.text = std::move(text);
            contents.attributes = attributes;
        }
    }
    if (contents.text) {
        // What is left to do is counting the characters decoded.
        if (progress)
            progress->setTotalUnitCount(bytes->size() + contents.text->length());
        contents.wordCount = TextCounters::countWords(*contents.text, progress);
        // What the document and its window would otherwise do on the event loop with every
        // character: make room for edits, and split the text into the blocks it is laid out in.
        // A reading called off skips it.
        if (contents.wordCount) {
            // Before the room for edits is made, while the characters still lie in one piece.
            const QStringView theirs = contents.text->view(platform::Range(0, contents.text->length()));
            if (replacing && base) {
                contents.baseChanges = std::make_shared<const TextChangeMap>(*base, theirs);
                contents.baseEdits = std::make_shared<const TextChangeMap>(*base, replacing->string());
            } else if (replacing) {
                contents.changes = std::make_shared<const TextChangeMap>(replacing->string(), theirs);
            }
            // Shared with the text until its room for edits is made, which then copies its own.
            if (keepsCharacters)
                contents.characters = contents.text->string();
            contents.text->reserveEditingRoom();
            contents.blocks = std::make_shared<TextBlockSplit>(TextBlockSplit::ofText(*contents.text));
        }
    }
    return contents;
}

