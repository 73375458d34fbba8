#pragma once
// Reads the Word formats that have no reader of their own, Word 97-2004 (.doc) and Word 2003 XML,
// by having LibreOffice, run headless with a profile of its own in a private temporary folder,
// convert them to DOCX, which DOCXDocumentReader then reads. Without LibreOffice on the system
// the read fails with an error that names it.

#include "editor/text/AttributedString.h"
#include "platform/Error.h"

#include <QByteArray>

#include <optional>

namespace platform {
class Progress;
}

class DOCDocumentReader {
public:
    enum class Format { Word97, Word2003XML };

    // As long as the exports give LibreOffice: a busy machine can take a minute to start it.
    static constexpr int conversionTimeoutMilliseconds = 180000;

    // Whether the bytes are an OLE compound file, the container of Word 97 documents.
    static bool looksLikeWord97(const QByteArray& data);
    // Whether the bytes are XML whose root element is the Word 2003 document element.
    static bool looksLikeWord2003XML(const QByteArray& data);

    // A cancel of the progress, when given, stops LibreOffice at once; nothing is read then.
    static std::optional<AttributedString> read(const QByteArray& data, Format format, platform::Error* error = nullptr,
                                                const platform::Progress* progress = nullptr);
};
