#pragma once
// A document file read and decoded, with its words counted: what reading hands the document, made
// on whatever thread read it, so that a large file or one LibreOffice converts is read off the
// main thread (OpeningProgress) and the document only takes the result.

#include "app/document/AttributedStringFile.h"
#include "editor/document/DocumentFormat.h"
#include "editor/text/TextBlocks.h"
#include "editor/text/TextChangeMap.h"
#include "platform/Error.h"

#include <QUrl>

#include <memory>
#include <optional>

namespace platform {
class Progress;
}

struct DocumentContents {
    // No text, and the error, when the file could not be read.
    std::optional<AttributedString> text;
    TextDocumentAttributes attributes;
    FileSignature signature;
    platform::Error error;
    std::optional<qint64> wordCount;
    // The blocks the text is laid out in, split where it was read; the document's storage hands
    // them to the first layout that shows the text (TextStorage::takeTextBlocks).
    std::shared_ptr<TextBlockSplit> blocks;
    // Given before a reading that takes in another program's change: the document's text as it
    // stands. A reading on a worker compares what it read with it there (`changes`), so that the
    // event loop only maps the selection; the reading lets go of the text once compared.
    std::optional<AttributedString::Snapshot> replacing;
    // Where the characters of `replacing` stand in `text`, when the reading compared them.
    std::shared_ptr<const TextChangeMap> changes;
    // Given besides `replacing` when the writer's text is edits typed on an earlier version of the
    // file, to be carried onto what is read: that version. A reading on a worker compares it
    // there with what it read (`baseChanges`) and with `replacing` (`baseEdits`), in place of
    // `changes`.
    std::optional<QString> base;
    std::shared_ptr<const TextChangeMap> baseChanges;
    std::shared_ptr<const TextChangeMap> baseEdits;
    // Asked for before a reading: the characters of `text` kept apart from it (`characters`), for
    // a later reading to compare with, without sharing the text's own (which its next edit would
    // then copy whole). A reading on a worker makes them there.
    bool keepsCharacters = false;
    std::optional<QString> characters;

    // Reads the file for a document of the format; touches no document and runs on any thread.
    // The progress, when given, has the bytes read and then the characters counted added to it,
    // and its cancel stops the reading. What is read is compared with `replacing` when given, and
    // with `base` and `replacing` with `base` when that is given too; its characters are kept
    // apart when asked (`keepsCharacters`).
    static DocumentContents read(const QUrl& url, DocumentFormat format, platform::Progress* progress = nullptr,
                                 const AttributedString::Snapshot* replacing = nullptr,
                                 const QString* base = nullptr, bool keepsCharacters = false);
};
