#pragma once
// The save panel of the exports: a file chooser shown as a sheet (window-modal) on the document
// window. It proposes a name in a starting folder, allows one file type at a time (the
// extension is added when the user leaves it out) and can carry an accessory view below.
//
// Tests replace the chooser with setChooserForTesting(): the panel is then never shown, and the
// chooser, run on the next turn of the event loop, decides the outcome.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QFileDialog;
class QWidget;

class ExportSavePanel : public QObject {
    Q_OBJECT
public:
    using CompletionHandler = std::function<void(bool confirmed)>;
    // Answers the chosen path, or nothing to cancel.
    using Chooser = std::function<std::optional<QString>(ExportSavePanel& panel)>;

    explicit ExportSavePanel(QObject* parent = nullptr);
    ~ExportSavePanel() override;

    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    QUrl directoryURL() const { return m_directoryURL; }
    void setDirectoryURL(const QUrl& url) { m_directoryURL = url; }
    QString nameFieldStringValue() const { return m_name; }
    void setNameFieldStringValue(const QString& name) { m_name = name; }
    bool showsHiddenFiles() const { return m_showsHiddenFiles; }
    void setShowsHiddenFiles(bool shows) { m_showsHiddenFiles = shows; }
    QStringList allowedFileTypes() const { return m_allowedFileTypes; }
    // May change while the panel is shown (a checkbox that switches formats).
    void setAllowedFileTypes(const QStringList& types);
    // The panel takes the view; it stays alive as long as the panel.
    QWidget* accessoryView() const { return m_accessoryView; }
    void setAccessoryView(QWidget* view);

    // Shows the panel; the handler runs once, with true when the user confirmed a file.
    void beginSheetModalForWindow(QWidget* window, CompletionHandler handler);
    // The chosen file, once confirmed.
    QUrl URL() const { return m_url; }

    static void setChooserForTesting(Chooser chooser);

private:
    void finish(std::optional<QString> path);
    QString withAllowedExtension(const QString& path) const;
    void applyAllowedTypesToDialog();

    QString m_title;
    QUrl m_directoryURL;
    QString m_name;
    bool m_showsHiddenFiles = false;
    QStringList m_allowedFileTypes;
    QPointer<QWidget> m_accessoryView;
    QPointer<QFileDialog> m_dialog;
    CompletionHandler m_handler;
    QUrl m_url;
};
