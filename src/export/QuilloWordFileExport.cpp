/*
 * Exports the Markdown as a Word or OpenDocument file by converting rendered HTML with an external
 * converter program. renderContentAndSaveToURL renders the HTML. exportStringToWordData writes a
 * prepared page into a private temporary folder and runs the converter as a child process in its
 * own process group, under a timer. The converted bytes are then written atomically to the chosen
 * file. m_task and m_workFolder exist only while one conversion runs and are cleared when it ends;
 * the destructor kills a conversion that is still running. The save panel's checkbox swaps the
 * format between doc and docx.
 */
#include "export/QuilloWordFileExport.h"

#include "export/LocalPictureCopies.h"
#include "export/QuilloMarkdownExportData.h"

#include "export/ExportAccessoryView.h"
#include "export/ExportFileWriting.h"
#include "export/ExportSavePanel.h"
#include "editor/rtf/LibreOfficeConversion.h"
#include "export/LibreOfficePage.h"
#include "export/QuilloEngineRenderer.h"
#include "platform/ChildEnvironment.h"
#include "platform/Localization.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

namespace {

const QString wordErrorDomain = LibreOfficeConversion::errorDomain;
// Read and set on the main thread only.
int currentConversionTimeout = QuilloWordFileExport::conversionTimeout;

QString filterForExtension(const QString& extension)
{
    // odt and docx get their own filters; any other extension falls to the doc filter.
    if (extension == QStringLiteral("odt"))
        return QStringLiteral("odt:writer8");
    return extension == QStringLiteral("docx") ? QStringLiteral("docx:MS Word 2007 XML")
                                               : QStringLiteral("doc:MS Word 97");
}

} // namespace

QuilloWordFileExport::QuilloWordFileExport(QObject* parent, const QString& extension)
    : QuilloFileExport(parent), m_wordExtension(extension)
{
}

QString QuilloWordFileExport::conversionFailureMessage() const
{
    return platform::localized("Failed to render Word contents.");
}

QString QuilloWordFileExport::saveFailureMessage() const
{
    return platform::localized("Failed to save Word file.");
}

QString QuilloOpenDocumentFileExport::conversionFailureMessage() const
{
    return platform::localized("Failed to render OpenDocument contents.");
}

QString QuilloOpenDocumentFileExport::saveFailureMessage() const
{
    return platform::localized("Failed to save OpenDocument file.");
}

QuilloWordFileExport::~QuilloWordFileExport()
{
    if (m_task) {
        // Disconnected first, so the finish and error handlers, which use this object, cannot run
        // while it is being destroyed.
        m_task->disconnect(this);
        LibreOfficeConversion::killProcessGroup(*m_task);
        // Waits up to two seconds for the killed process group to end.
        m_task->waitForFinished(2000);
    }
}

QString QuilloWordFileExport::converterProgram()
{
    return LibreOfficeConversion::program();
}

void QuilloWordFileExport::setConverterProgram(const QString& program)
{
    LibreOfficeConversion::setProgram(program);
}

void QuilloWordFileExport::setConversionTimeout(int milliseconds)
{
    // Zero or a negative value restores the default conversionTimeout.
    currentConversionTimeout = milliseconds > 0 ? milliseconds : conversionTimeout;
}

std::shared_ptr<QuilloRenderer> QuilloWordFileExport::setupRenderer()
{
    // A plain HTML renderer with no export theme.
    return std::make_shared<QuilloHTMLRenderer>();
}

QString QuilloWordFileExport::titleForAccessoryView() const
{
    // An export set to doc offers docx; any other extension offers doc.
    return m_wordExtension == QStringLiteral("doc") ? platform::localized("Use Word 2007 format (.docx)")
                                                    : platform::localized("Use Word 98 compatibility format (.doc)");
}

QWidget* QuilloWordFileExport::accessoryPanelView()
{
    QWidget* view = makeCheckboxAccessoryView(titleForAccessoryView(), false);
    // Each click flips the extension, so checking and then unchecking returns to the starting
    // format.
    connect(checkboxOfAccessoryView(view), &QCheckBox::clicked, this, [this] { setSwitchWordExtension(); });
    return view;
}

void QuilloWordFileExport::setSwitchWordExtension()
{
    m_wordExtension = m_wordExtension == QStringLiteral("doc") ? QStringLiteral("docx") : QStringLiteral("doc");
    // The open save panel's allowed type follows each flip.
    if (ExportSavePanel* panel = savePanel())
        panel->setAllowedFileTypes({m_wordExtension});
}

void QuilloWordFileExport::renderContentAndSaveToURL(const QUrl& url)
{
    QPointer<QuilloWordFileExport> self(this);
    // The export may be deleted while rendering or converting, so each asynchronous step checks
    // the guarded pointer first.
    renderer()->renderString(sanitizedOutputContent(), [self, url](std::optional<RenderOutput> output) {
        if (!self)
            return;
        const std::optional<QString> html = renderedText(output);
        if (!html) {
            self->notifyExportDidFailWithMessage(platform::localized("Failed to render HTML contents."), std::nullopt);
            return;
        }
        self->exportStringToWordData(*html, [self, url](std::optional<QByteArray> data, std::optional<platform::Error> error) {
            if (!self)
                return;
            if (!data) {
                self->notifyExportDidFailWithMessage(self->conversionFailureMessage(), error);
                return;
            }
            // Writing returns an error on failure and nothing on success.
            if (std::optional<platform::Error> writeError = writeFileAtomically(url.toLocalFile(), *data))
                self->notifyExportDidFailWithMessage(self->saveFailureMessage(), writeError);
            else
                self->notifyExportDidFinish();
        });
    });
}

void QuilloWordFileExport::exportStringToWordData(const QString& html, WordDataCompletion completion)
{
    // Builds a failure in the converter's error domain, with the reason as its description.
    auto fail = [&completion](const QString& reason, qint64 code) {
        completion(std::nullopt, platform::Error::withDescription(wordErrorDomain, code, reason));
    };
    const QString program = converterProgram();
    // An empty program name is reported with the dedicated missing-program error.
    if (program.isEmpty()) {
        completion(std::nullopt, LibreOfficeConversion::missingProgramError());
        return;
    }
    // A private folder per conversion: the page, LibreOffice's own profile (so that a running
    // LibreOffice of the user's does not swallow the request) and the output.
    m_workFolder = std::make_unique<QTemporaryDir>();
    if (!m_workFolder->isValid()) {
        fail(platform::localized("The temporary folder could not be made."), 2);
        return;
    }
    const QString input = m_workFolder->filePath(QStringLiteral("text.html"));
    // LibreOffice never opens a path the document chose: local pictures are first copied under
    // the picture rules, then carried inside the page as data, so the file it writes holds them.
    const QString copies = pageWithLocalPictureCopies(html, documentFolderURLOfWindow(outputWindow()), m_workFolder->path());
    // The prepared page takes the work folder, with a trailing slash, as its base; the picture
    // copies were placed there.
    const QString page = LibreOfficePage::prepared(copies, QUrl::fromLocalFile(m_workFolder->path() + QLatin1Char('/')));
    // writeFileAtomically returns an error only on failure, so a set result means the page was not
    // written.
    if (writeFileAtomically(input, page.toUtf8())) {
        fail(platform::localized("The temporary page could not be written."), 2);
        return;
    }
    const QString outputFolder = m_workFolder->filePath(QStringLiteral("out"));
    // The converter writes into its own subfolder, apart from the input page.
    QDir().mkpath(outputFolder);
    // Copied so that a checkbox flip during the conversion cannot change which output file is read
    // back.
    const QString extension = m_wordExtension;
    const QStringList arguments =
        LibreOfficeConversion::arguments(m_workFolder->filePath(QStringLiteral("profile")), QStringLiteral("HTML (StarWriter)"),
                                         filterForExtension(extension), outputFolder, input);

    auto* task = new QProcess(this);
    m_task = task;
    task->setProgram(program);
    task->setArguments(arguments);
    // Merged channels put standard output and errors into the one log that is read at the end.
    task->setProcessChannelMode(QProcess::MergedChannels);
    task->setProcessEnvironment(platform::userProcessEnvironment());
    // Its own process group lets the timeout and the destructor kill the converter together with
    // its children.
    LibreOfficeConversion::startsInOwnProcessGroup(*task);
    // Parented to the task, so the timer is deleted with it.
    auto timer = new QTimer(task);
    timer->setSingleShot(true);
    auto timedOut = std::make_shared<bool>(false);
    // The kill makes the process end; the finished handler then sees timedOut and reports the
    // time-out.
    connect(timer, &QTimer::timeout, task, [task, timedOut] {
        *timedOut = true;
        LibreOfficeConversion::killProcessGroup(*task);
    });
    // done runs at most once per conversion, whichever signal reaches it first.
    auto finish = std::make_shared<bool>(false);
    auto done = [this, task, finish, timedOut, completion, outputFolder, extension](bool started) {
        if (*finish)
            return;
        *finish = true;
        // A process that never started has no log to read.
        const QByteArray log = started ? task->readAll() : QByteArray();
        const bool ok = started && task->exitStatus() == QProcess::NormalExit && task->exitCode() == 0;
        // Example: for input text.html and extension docx, the result is read from out/text.docx.
        QFile output(QDir(outputFolder).filePath(QStringLiteral("text.%1").arg(extension)));
        std::optional<QByteArray> data;
        if (ok && output.open(QIODevice::ReadOnly))
            data = output.readAll();
        output.close();
        task->deleteLater();
        m_task.clear();
        // Freeing the work folder deletes the page, the converter profile and the output once the
        // bytes have been read.
        m_workFolder.reset();
        // A missing or empty output file counts as a failure.
        if (data && !data->isEmpty()) {
            completion(std::move(data), std::nullopt);
            return;
        }
        // The reason is chosen in this order: time-out, then a started run that failed (with its
        // exit status and code), then a failed start.
        QString reason = *timedOut ? platform::localized("LibreOffice took too long to convert the document.")
                         : started ? platform::localized("LibreOffice could not convert the document.") + QLatin1Char('\n')
                                         + LibreOfficeConversion::endingOf(task->exitStatus(), task->exitCode())
                                   : platform::localized("LibreOffice could not be started.");
        const QString details = QString::fromLocal8Bit(log).trimmed();
        // Up to 2000 characters of the converter's log are appended to the reason.
        if (!details.isEmpty())
            reason += QLatin1Char('\n') + details.left(2000);
        completion(std::nullopt, platform::Error::withDescription(wordErrorDomain, 3, reason));
    };
    connect(task, &QProcess::finished, this, [done] { done(true); });
    connect(task, &QProcess::errorOccurred, this, [done](QProcess::ProcessError error) {
        // Only a failed start ends the conversion here; other process errors leave it to the
        // finished signal.
        if (error == QProcess::FailedToStart)
            done(false);
    });
    task->start();
    // The timer uses the timeout value current at this moment; a later change affects only later
    // conversions.
    timer->start(currentConversionTimeout);
}
