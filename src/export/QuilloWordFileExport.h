#pragma once
// Saves the Markdown document as a Word file, in the older binary format (.doc, the default)
// or the XML format (.docx), chosen with a checkbox in the save panel. The engine's HTML is
// converted by LibreOffice run headless in a private temporary folder.

#include "export/QuilloFileExport.h"

#include <QPointer>

#include <memory>

class QProcess;
class QTemporaryDir;

class QuilloWordFileExport : public QuilloFileExport {
    Q_OBJECT
public:
    using WordDataCompletion = std::function<void(std::optional<QByteArray> data, std::optional<platform::Error> error)>;

    explicit QuilloWordFileExport(QObject* parent = nullptr);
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

private:
    QString m_wordExtension = QStringLiteral("doc");
    QPointer<QProcess> m_task;
    std::unique_ptr<QTemporaryDir> m_workFolder;
};
