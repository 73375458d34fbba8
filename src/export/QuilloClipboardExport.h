#pragma once
// Exports that put the rendered Markdown on the clipboard: as HTML source text, or as rich
// text. They need no panel and no title, and post the clipboard-export notifications.

#include "export/QuilloExport.h"
#include "export/QuilloRenderer.h"

#include <QUrl>

#include <memory>

class QuilloClipboardExport : public QuilloExport {
    Q_OBJECT
public:
    explicit QuilloClipboardExport(QObject* parent = nullptr);

    // The base only makes the renderer; the subclasses render and copy.
    void exportDocument() override;
    // Always a new renderer.
    void prepareForRendering();
    virtual std::shared_ptr<QuilloRenderer> setupRenderer();

    // Puts the body of the HTML page on the clipboard: as plain text, the markup as rendered; as
    // HTML, with its local pictures put into it, so that they paste into other programs.
    void copyStringToClipboard(const QString& html);
    // Puts rich text on the clipboard in its RTF and plain-text forms.
    void copyAttributedStringToClipboard(const AttributedString& text);

    // The document's folder, against which pictures resolve (empty for a document without a file).
    QUrl baseResourcesURL() const { return m_baseResourcesURL; }
    void setBaseResourcesURL(const QUrl& url) { m_baseResourcesURL = url; }

private:
    void setClipboardText(const QString& text, const QString& html);

    QUrl m_baseResourcesURL;
};

// The inner HTML of the engine's page as text.
class QuilloHTMLClipboardExport : public QuilloClipboardExport {
    Q_OBJECT
public:
    using QuilloClipboardExport::QuilloClipboardExport;
    std::shared_ptr<QuilloRenderer> setupRenderer() override;
    void exportDocument() override;
};

// Rich text, with the pictures beside the document.
class QuilloRTFClipboardExport : public QuilloClipboardExport {
    Q_OBJECT
public:
    using QuilloClipboardExport::QuilloClipboardExport;
    std::shared_ptr<QuilloRenderer> setupRenderer() override;
    void exportDocument() override;
};
