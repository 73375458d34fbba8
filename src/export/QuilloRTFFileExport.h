#pragma once
// Saves the Markdown document as an RTF file, or as an RTFD package when the rendered text
// holds pictures. It renders before the save panel opens, because the extension it proposes
// depends on the result.

#include "export/QuilloFileExport.h"

#include "editor/text/AttributedString.h"
#include "export/RichTextData.h"

#include <optional>

class QuilloRTFFileExport : public QuilloFileExport {
    Q_OBJECT
public:
    using QuilloFileExport::QuilloFileExport;

    std::shared_ptr<QuilloRenderer> setupRenderer() override;
    void exportDocument() override;
    void renderContentAndSaveToURL(const QUrl& url) override;
    // "rtfd" when the rendered text holds pictures, else "rtf".
    QString fileExtension() const override;

    void saveAttributedStringToURL(const AttributedString& text, const QUrl& url);
    static RichTextData::DocumentType documentTypeForAttributedString(const AttributedString& text);

    const std::optional<AttributedString>& renderedContent() const { return m_renderedContent; }

private:
    std::optional<AttributedString> m_renderedContent;
};
