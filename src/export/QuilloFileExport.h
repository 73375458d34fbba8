#pragma once
// The base of every export that writes a file: it asks for the destination in a save panel on
// the document window, renders the Markdown with the renderer its subclass chooses, writes the
// result and posts the file-export notifications.

#include "export/QuilloExport.h"
#include "export/QuilloRenderer.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>

#include "export/ExportSavePanel.h"

class QuilloFileExport : public QuilloExport {
    Q_OBJECT
public:
    explicit QuilloFileExport(QObject* parent = nullptr);

    void exportDocument() override;
    // Makes the renderer when there is none yet.
    void prepareForRendering();
    // A new renderer for this format; the base has none.
    virtual std::shared_ptr<QuilloRenderer> setupRenderer();
    virtual void presentSavePanel();
    // Renders and writes the file; subclasses replace it.
    virtual void renderContentAndSaveToURL(const QUrl& url);

    // The extension of the written file; the base has none.
    virtual QString fileExtension() const { return {}; }
    // A view for the save panel (owned by the panel); the base has none.
    virtual QWidget* accessoryPanelView() { return nullptr; }
    // The text handed to the renderer.
    virtual QString sanitizedOutputContent() const { return outputContent(); }
    // The text written for the rendered text; the base writes it as it is.
    virtual QString fileContents(const QString& rendered) const { return rendered; }


    ExportSavePanel* savePanel() const { return m_savePanel; }

protected:
    // Shows the save panel for this export with the extension and accessory view; runs the
    // handler with the chosen URL when confirmed, or posts the cancel failure.
    void runSavePanel(const std::function<void(const QUrl&)>& confirmed);

private:
    QPointer<ExportSavePanel> m_savePanel;
};

// Markdown to an HTML file, with or without the Quillo theme.
class QuilloHTMLFileExport : public QuilloFileExport {
    Q_OBJECT
public:
    using QuilloFileExport::QuilloFileExport;

    std::shared_ptr<QuilloRenderer> setupRenderer() override;
    QString fileExtension() const override { return QStringLiteral("html"); }
    QWidget* accessoryPanelView() override;
    // Flips the theme choice and remembers it for the next export.
    void setSwitchUseTheme();

    bool useThemeOnExport() const { return m_useThemeOnExport; }

private:
    bool m_useThemeOnExport = false;
};

// Markdown to a LaTeX file that compiles as it stands.
class QuilloLaTeXFileExport : public QuilloFileExport {
    Q_OBJECT
public:
    using QuilloFileExport::QuilloFileExport;

    std::shared_ptr<QuilloRenderer> setupRenderer() override;
    QString fileExtension() const override { return QStringLiteral("tex"); }
    // A document that names no LaTeX input files of its own gets a standard preamble.
    QString fileContents(const QString& rendered) const override;
};
