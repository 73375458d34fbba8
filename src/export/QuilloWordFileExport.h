#pragma once
// Saves the Markdown document as a Word file, in the older binary format (.doc, the default)
// or the XML format (.docx), chosen with a checkbox in the save panel. The engine's HTML is
// converted by LibreOffice run headless in a private temporary folder that lives until the
// conversion has ended; pictures and notes travel inside the file (see LibreOfficePage).

#include "export/QuilloFileExport.h"

#include <QPointer>

#include <memory>

class QProcess;
class QTemporaryDir;

class QuilloWordFileExport : public QuilloFileExport {
    Q_OBJECT
public:
    using WordDataCompletion = std::function<void(std::optional<QByteArray> data, std::optional<platform::Error> error)>;

    // Starts with the given extension: "doc" (the default) or "docx".
    explicit QuilloWordFileExport(QObject* parent = nullptr, const QString& extension = QStringLiteral("doc"));
    ~QuilloWordFileExport() override;

    std::shared_ptr<QuilloRenderer> setupRenderer() override;
    void renderContentAndSaveToURL(const QUrl& url) override;
    QString fileExtension() const override { return m_wordExtension; }
    QWidget* accessoryPanelView() override;
    QString titleForAccessoryView() const;
    // Switches between .doc and .docx and tells the open panel.
    void setSwitchWordExtension();
    // Converts the page to Word data of the current extension; the completion runs once on the
    // main thread with the bytes, or with nothing and the reason.
    void exportStringToWordData(const QString& html, WordDataCompletion completion);

    QString wordExtension() const { return m_wordExtension; }
    void setWordExtension(const QString& extension) { m_wordExtension = extension; }

    // The converter: LibreOffice found on the PATH ("libreoffice", then "soffice"), unless
    // another program was set (an empty string restores the search).
    static QString converterProgram();
    static void setConverterProgram(const QString& program);
    // The longest a conversion may take before it is given up.
    static constexpr int conversionTimeout = 180000;
    // The time a conversion may take (0 restores conversionTimeout).
    static void setConversionTimeout(int milliseconds);

protected:
    // The failure messages of the rendered page and of the written file.
    virtual QString conversionFailureMessage() const;
    virtual QString saveFailureMessage() const;

private:
    QString m_wordExtension;
    QPointer<QProcess> m_task;
    std::unique_ptr<QTemporaryDir> m_workFolder;
};

// The Markdown document as an OpenDocument text file (.odt), converted the same way.
class QuilloOpenDocumentFileExport : public QuilloWordFileExport {
    Q_OBJECT
public:
    explicit QuilloOpenDocumentFileExport(QObject* parent = nullptr) : QuilloWordFileExport(parent, QStringLiteral("odt")) {}

    QWidget* accessoryPanelView() override { return nullptr; }

protected:
    QString conversionFailureMessage() const override;
    QString saveFailureMessage() const override;
};
