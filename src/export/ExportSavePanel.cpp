/*
 * Shows a non-native Qt save dialog, or runs the test chooser instead, and reports through one
 * completion handler. Settings live in fields and are pushed into the dialog when it is made.
 * Allowed types may still change while it is open. Both paths end in finish(), which adds a
 * missing extension, stores the absolute URL and calls the handler.
 */
#include "export/ExportSavePanel.h"

#include "platform/Dispatch.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QWidget>

namespace {

// A function-local static: one chooser shared by all panels until an empty one is set.
ExportSavePanel::Chooser& testChooser()
{
    static ExportSavePanel::Chooser chooser;
    return chooser;
}

} // namespace

ExportSavePanel::ExportSavePanel(QObject* parent) : QObject(parent) {}

ExportSavePanel::~ExportSavePanel()
{
    if (m_dialog)
        m_dialog->deleteLater();
    // Deleted here only when no dialog has adopted it; a parented view goes with its parent.
    if (m_accessoryView && !m_accessoryView->parent())
        delete m_accessoryView;
}

void ExportSavePanel::setChooserForTesting(Chooser chooser)
{
    testChooser() = std::move(chooser);
}

void ExportSavePanel::setAllowedFileTypes(const QStringList& types)
{
    // The proposed name follows the type it was proposed with.
    if (!m_allowedFileTypes.isEmpty() && !types.isEmpty()) {
        // For example, with types going from html to pdf, the name "Notes.html" ends in ".html"
        // and becomes "Notes.pdf"; a name without that suffix is left alone.
        const QString oldSuffix = QLatin1Char('.') + m_allowedFileTypes.first();
        if (m_name.endsWith(oldSuffix))
            m_name = m_name.left(m_name.size() - oldSuffix.size()) + QLatin1Char('.') + types.first();
    }
    m_allowedFileTypes = types;
    applyAllowedTypesToDialog();
}

void ExportSavePanel::setAccessoryView(QWidget* view)
{
    if (m_accessoryView && m_accessoryView != view && !m_accessoryView->parent())
        delete m_accessoryView;
    m_accessoryView = view;
}

void ExportSavePanel::applyAllowedTypesToDialog()
{
    if (!m_dialog)
        return;
    QStringList patterns;
    for (const QString& type : m_allowedFileTypes)
        patterns << QStringLiteral("*.%1").arg(type);
    m_dialog->setNameFilter(patterns.isEmpty() ? QString() : patterns.join(QLatin1Char(' ')));
    m_dialog->setDefaultSuffix(m_allowedFileTypes.value(0));
    // Keep the proposed name's extension in step with the type.
    const QString current = m_dialog->selectedFiles().value(0);
    if (!current.isEmpty() && !m_allowedFileTypes.isEmpty()) {
        QFileInfo info(current);
        // For "report.tar.gz" the base is "report", so the new type replaces the whole compound
        // suffix; a name with no dot keeps its full name.
        const QString base = info.completeSuffix().isEmpty() ? info.fileName() : info.completeBaseName();
        if (!base.isEmpty())
            m_dialog->selectFile(base + QLatin1Char('.') + m_allowedFileTypes.first());
    }
}

void ExportSavePanel::beginSheetModalForWindow(QWidget* window, CompletionHandler handler)
{
    m_handler = std::move(handler);
    m_url.clear();
    if (testChooser()) {
        // Deferred to the event loop, so the handler does not run inside this call; the chooser is
        // read again there, so one cleared in the meantime cancels.
        platform::Dispatch::mainAsync(this, [this] { finish(testChooser() ? testChooser()(*this) : std::nullopt); });
        return;
    }

    auto* dialog = new QFileDialog(window ? window->window() : nullptr);
    m_dialog = dialog;
    // The dialog is deleted explicitly in the finished handler, after its selection has been read.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    // Qt's own chooser: it can hold the accessory view, which the desktop's cannot.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setWindowTitle(m_title);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    QDir::Filters filters = dialog->filter();
    dialog->setFilter(m_showsHiddenFiles ? (filters | QDir::Hidden) : (filters & ~QDir::Hidden));
    dialog->setDirectory(m_directoryURL.isLocalFile() ? m_directoryURL.toLocalFile() : QDir::homePath());
    dialog->selectFile(m_name);
    applyAllowedTypesToDialog();
    if (m_accessoryView) {
        if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
            grid->addWidget(m_accessoryView, grid->rowCount(), 0, 1, grid->columnCount());
        else if (dialog->layout())
            dialog->layout()->addWidget(m_accessoryView);
    }
    QPointer<ExportSavePanel> self(this);
    connect(dialog, &QFileDialog::finished, this, [self, dialog](int result) {
        if (!self)
            return;
        // A rejected dialog or an empty selection gives an empty path, which finish() treats as a
        // cancel.
        const QString path = result == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString();
        // The accessory view belongs to the panel, not to the dialog that goes away.
        if (self->m_accessoryView && self->m_accessoryView->parent() == dialog)
            self->m_accessoryView->setParent(nullptr);
        dialog->deleteLater();
        self->finish(path.isEmpty() ? std::nullopt : std::optional<QString>(path));
    });
    dialog->open();
}

QString ExportSavePanel::withAllowedExtension(const QString& path) const
{
    if (m_allowedFileTypes.isEmpty())
        return path;
    // Compared case-insensitively: "a.PDF" with type pdf stays as it is, while "a.txt" becomes
    // "a.txt.pdf".
    const QString suffix = QFileInfo(path).suffix();
    for (const QString& type : m_allowedFileTypes)
        if (suffix.compare(type, Qt::CaseInsensitive) == 0)
            return path;
    return path + QLatin1Char('.') + m_allowedFileTypes.first();
}

void ExportSavePanel::finish(std::optional<QString> path)
{
    // The handler is taken out first, so it runs at most once even if it opens the panel again.
    CompletionHandler handler = std::exchange(m_handler, {});
    if (path && !path->isEmpty())
        m_url = QUrl::fromLocalFile(QFileInfo(withAllowedExtension(*path)).absoluteFilePath());
    if (handler)
        handler(path && !path->isEmpty());
}
