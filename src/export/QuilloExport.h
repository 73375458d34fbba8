#pragma once
// The export interface: exportDocument() starts the export, which then posts exactly one finish
// or one failure notification of its family, with itself (as a const QuilloExport*) as object.
// A failure carries the message under platform::LocalizedDescriptionKey and the underlying
// error under platform::UnderlyingErrorKey; a failure with neither means the user cancelled.

#include "platform/Error.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QuilloRenderer;

class QuilloExport : public QObject {
    Q_OBJECT
public:
    ~QuilloExport() override;

    virtual void exportDocument() = 0;

    // The notification object of this export.
    const void* notificationObject() const { return static_cast<const QuilloExport*>(this); }

    // The names of this export's notifications, and posting them.
    QString didFinishNotification() const { return m_didFinish; }
    QString didFailNotification() const { return m_didFail; }
    void notifyExportDidFinish();
    void notifyExportDidFailWithMessage(const std::optional<QString>& message, const std::optional<platform::Error>& error);
    // The failure of a renderer that gave no text.
    void notifyRenderingDidFail();

    // The document window the export works for, the document's title and its Markdown.
    QWidget* outputWindow() const { return m_outputWindow; }
    void setOutputWindow(QWidget* window) { m_outputWindow = window; }
    QString outputTitle() const { return m_outputTitle; }
    void setOutputTitle(const QString& title) { m_outputTitle = title; }
    QString outputContent() const { return m_outputContent; }
    void setOutputContent(const QString& content) { m_outputContent = content; }

    // The renderer the export runs, made by its family; it is stopped when the export goes.
    std::shared_ptr<QuilloRenderer> renderer() const { return m_renderer; }
    void setRenderer(std::shared_ptr<QuilloRenderer> renderer) { m_renderer = std::move(renderer); }

protected:
    // didFinish and didFail name the notifications of the export's family.
    QuilloExport(QString didFinish, QString didFail, QObject* parent);

    // Stops the renderer held, if any, and takes the new one in its place.
    void replaceRenderer(std::shared_ptr<QuilloRenderer> renderer);

    // Renders the text and hands the result to `rendered` while this export lives; a render that
    // gives no text ends the export with notifyRenderingDidFail().
    void renderTextThen(QuilloRenderer& renderer, const QString& text, std::function<void(const QString&)> rendered);

    // The user information of a failure: each value only when given.
    static QVariantMap failureUserInfo(const std::optional<QString>& message, const std::optional<platform::Error>& error);

private:
    const QString m_didFinish;
    const QString m_didFail;
    QPointer<QWidget> m_outputWindow;
    QString m_outputTitle;
    QString m_outputContent;
    std::shared_ptr<QuilloRenderer> m_renderer;
};

namespace ExportNotification {
inline const QString FileExportDidFinish = QStringLiteral("QuilloFileExportDidFinishNotification");
inline const QString FileExportDidFail = QStringLiteral("QuilloFileExportDidFailNotification");
inline const QString ClipboardExportDidFinish = QStringLiteral("QuilloClipboardExportDidFinishNotification");
inline const QString ClipboardExportDidFail = QStringLiteral("QuilloClipboardExportDidFailNotification");
inline const QString PrintExportDidFinish = QStringLiteral("QuilloPrintExportDidFinishNotification");
inline const QString PrintExportDidFail = QStringLiteral("QuilloPrintExportDidFailNotification");
} // namespace ExportNotification
