#pragma once
// Saves the Markdown document as an RTF file with its pictures and notes inside, the form other
// word processors open. The RTFD export beside it writes a package (the RTF beside the
// picture files), only when the user asks for one.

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
    QString fileExtension() const override { return QStringLiteral("rtf"); }

    virtual void saveAttributedStringToURL(const AttributedString& text, const QUrl& url);
    static RichTextData::DocumentType documentTypeForAttributedString(const AttributedString& text);

    const std::optional<AttributedString>& renderedContent() const { return m_renderedContent; }

protected:
    void notifySaved(const std::optional<platform::Error>& error);

private:
    std::optional<AttributedString> m_renderedContent;
};

// The Markdown document as an RTFD package: "TXT.rtf" beside the picture files it names.
class QuilloRTFDFileExport : public QuilloRTFFileExport {
    Q_OBJECT
public:
    using QuilloRTFFileExport::QuilloRTFFileExport;

    QString fileExtension() const override { return QStringLiteral("rtfd"); }
    void saveAttributedStringToURL(const AttributedString& text, const QUrl& url) override;
};
