#pragma once
// Reads Word 97-2004 (.doc) files by having LibreOffice, run headless with a profile of its
// own in a temporary folder, convert them to DOCX, which DOCXDocumentReader then reads. Without
// LibreOffice on the system the read fails with an error that says so.

#include "editor/text/AttributedString.h"
#include "platform/Error.h"

#include <QString>

#include <optional>

class DOCDocumentReader {
public:
    static constexpr int conversionTimeoutMilliseconds = 60000;

    // The LibreOffice program ("soffice" or "libreoffice" on the search path), or empty.
    static QString converterProgram();
    static std::optional<AttributedString> read(const QString& path, platform::Error* error = nullptr);
};
