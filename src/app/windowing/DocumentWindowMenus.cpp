// The document window's menu actions: exports, printing, preview, clipboard copies, format
// switching, publishing, and their validation.

#include "app/document/QuilloDocument.h"
#include "app/windowing/DocumentViewController.h"
#include "app/windowing/DocumentWindow.h"
#include "app/windowing/DocumentWindowController.h"
#include "app/windowing/RTFExportCallbacks.h"
#include "editor/text/TextStorage.h"
#include "export/QuilloMarkdownExportController.h"
#include "export/QuilloMarkdownExportData.h"
#include "export/RTFExporter.h"
#include "platform/Localization.h"
#include "platform/MenuItem.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

namespace {
// The values documentFormat() answers; every format check in this file compares against these two
// constants, and switchDocumentFormat treats any value other than formatRichText as a reason to
// convert to rich text.
constexpr qint64 formatRichText = 1;
constexpr qint64 formatMarkdown = 2;

// While a sheet is up, Qt takes no input for its document window and drops the keys typed there
// without a sound; yet the window manager may give that window the focus (a click on it, say).
// The window then refuses with a beep and hands the focus back to the sheet (or to the question
// in front of it), so that what is typed next reaches the sheet instead of vanishing.
class SheetFocusKeeper : public QObject {
public:
    // The sheet is the keeper's parent, so the keeper is destroyed with the sheet, and the
    // QPointer in m_sheet goes null once the sheet is gone.
    SheetFocusKeeper(QDialog* sheet, std::function<void()> refuse)
        : QObject(sheet), m_sheet(sheet), m_refuse(std::move(refuse))
    {
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Only an activation that arrives while the sheet is showing is refused; any other event,
        // and any activation with no sheet up, passes through untouched.
        if (event->type() != QEvent::WindowActivate || !m_sheet || !m_sheet->isVisible())
            return false;
        m_refuse();
        // Once this activation is over: asked for within it, the window manager may not listen.
        QTimer::singleShot(0, m_sheet, [sheet = m_sheet] {
            if (!sheet || !sheet->isVisible())
                return;
            // A question the sheet asked stands in front of it, in a window of its own.
            QWidget* target = sheet;
            // The code walks up from the active modal widget through its parents. If the sheet is
            // one of its ancestors, that modal widget is a question the sheet raised, and it gets
            // the focus. Otherwise the sheet itself does.
            for (QWidget* w = QApplication::activeModalWidget(); w; w = w->parentWidget()) {
                if (w == sheet) {
                    target = QApplication::activeModalWidget();
                    break;
                }
            }
            target->raise();
            target->activateWindow();
        });
        // Returning false lets the activation reach the window anyway; only the focus is moved
        // afterwards.
        return false;
    }

private:
    QPointer<QDialog> m_sheet;
    std::function<void()> m_refuse;
};
} // namespace

bool DocumentWindowController::textIsEmpty() const
{
    // A document with no text storage counts as empty, just like one of length zero.
    return !m_document.textStorage() || m_document.textStorage()->length() == 0;
}

bool DocumentWindowController::beepIfTextIsEmpty()
{
    if (!textIsEmpty())
        return false;
    beep();
    return true;
}

// The title is the window title without Qt's "[*]" modified marker. If the window has a file path,
// everything from the first dot on is cut, so "Notes.draft.md[*]" becomes "Notes".
QString DocumentWindowController::documentTitle() const
{
    QString title = m_window->windowTitle();
    title.remove(QStringLiteral("[*]"));
    if (!m_window->windowFilePath().isEmpty()) {
        const qsizetype dot = title.indexOf(QLatin1Char('.'));
        if (dot >= 0)
            title = title.left(dot);
    }
    return title;
}

QuilloMarkdownExportData DocumentWindowController::markdownExportData() const
{
    QuilloMarkdownExportData data;
    data.setWindow(m_window);
    data.setTitle(documentTitle());
    data.setContent(m_document.textStorage()->string());
    return data;
}

// In rich text, type 4 goes to the document's own PDF printout and every other type goes to the
// RTF exporter. In Markdown, every type goes to exportMarkdown. Any other format does nothing.
void DocumentWindowController::exportDocument(qint64 type)
{
    // A rich-text PDF is the document's own printout.
    if (documentFormat() == formatRichText && type == 4)
        printToPDF();
    else if (documentFormat() == formatRichText)
        exportRTF(type);
    else if (documentFormat() == formatMarkdown)
        exportMarkdown(m_document.textStorage()->string(), type);
}

void DocumentWindowController::exportMarkdown(const QString& text, qint64 type)
{
    if (text.isEmpty()) {
        beep();
        return;
    }
    QuilloMarkdownExportController& exports = QuilloMarkdownExportController::sharedExportController();
    // A type with no case here, such as 16, does nothing and does not beep.
    switch (type) {
    case 1: exports.exportHTMLFileWithData(markdownExportData()); break;
    case 2: exports.exportLaTeXFileWithData(markdownExportData()); break;
    case 4: exports.exportPDFFileWithData(markdownExportData()); break;
    case 8: exports.exportRTFFileWithData(markdownExportData()); break;
    case 32: exports.exportOpenDocumentFileWithData(markdownExportData()); break;
    case 64: exports.exportWordFileWithData(markdownExportData()); break;
    case 128: exports.exportDOCXFileWithData(markdownExportData()); break;
    case 256: exports.exportRTFDFileWithData(markdownExportData()); break;
    default: break;
    }
}

void DocumentWindowController::exportRTF(qint64 type)
{
    // The callbacks holder is created on the first RTF export and reused for every later exporter
    // made by this controller.
    if (!m_rtfDelegate)
        m_rtfDelegate = std::make_shared<RTFExportCallbacksHolder>(this);
    std::shared_ptr<RTFExporter> exporter = RTFExporter::converterWithDelegate(m_rtfDelegate);
    // The exporter's false answer, for instance for a type it cannot write, is reported to the
    // user only as a beep.
    if (!exporter->showSavePanelOnWindow(m_window, *m_document.textStorage(), type))
        beep();
}

void DocumentWindowController::printToPDF()
{
    if (beepIfTextIsEmpty())
        return;
    // A Markdown PDF is made by the Markdown exporter using type 4, the same path the Export menu
    // takes.
    if (documentFormat() == formatMarkdown) {
        exportMarkdown(m_document.textStorage()->string(), 4);
        return;
    }
    platform::Error error;
    // A failure that leaves the error unset shows no alert, just as a cancelled print panel shows
    // none in printDocument.
    if (!m_document.printToPDF({}, &error) && error.isValid())
        runExportFailureAlert(error.localizedDescription());
}

void DocumentWindowController::printDocument()
{
    if (documentFormat() == formatMarkdown) {
        printMarkdownPreview();
        return;
    }
    // A cancelled panel is no failure: it leaves the error unset.
    platform::Error error;
    if (!m_document.printDocument(nullptr, &error) && error.isValid())
        runExportFailureAlert(error.localizedDescription());
}

void DocumentWindowController::printMarkdownPreview()
{
    if (beepIfTextIsEmpty())
        return;
    QuilloMarkdownExportController::sharedExportController().printHTMLWithData(markdownExportData());
}

void DocumentWindowController::copyHTMLToClipboard()
{
    // These copies are only made from Markdown. A rich-text document returns silently, while an
    // empty Markdown document beeps.
    if (documentFormat() != formatMarkdown || beepIfTextIsEmpty())
        return;
    QuilloMarkdownExportController::sharedExportController().copyHTMLToClipboardWithData(markdownExportData());
}

void DocumentWindowController::copyRTFToClipboard()
{
    if (documentFormat() != formatMarkdown || beepIfTextIsEmpty())
        return;
    QuilloMarkdownExportController::sharedExportController().copyRTFToClipboardWithData(markdownExportData());
}

void DocumentWindowController::presentMarkdownPreview()
{
    m_documentViewController->presentMarkdownPreview();
}

void DocumentWindowController::dismissMarkdownPreview()
{
    if (m_documentViewController)
        m_documentViewController->dismissMarkdownPreview();
}

// The format flips: rich text converts to plain text, and any other format converts to rich text.
void DocumentWindowController::switchDocumentFormat()
{
    if (documentFormat() == formatRichText)
        convertToPlainText();
    else
        convertToRichText();
}

void DocumentWindowController::convertToRichText()
{
    // Both conversions return without doing anything when the document is already in the target
    // format, which makes a repeated call harmless.
    if (documentFormat() != formatRichText)
        m_document.convertDocumentToRichText();
}

void DocumentWindowController::convertToPlainText()
{
    if (documentFormat() != formatMarkdown)
        m_document.convertDocumentToPlainText();
}

namespace {

// A function-local static holds a single handler for all controllers. Until setPublishHandler
// stores one, publish() only beeps.
DocumentWindowController::PublishHandler& publishHandler()
{
    static DocumentWindowController::PublishHandler handler;
    return handler;
}

} // namespace

void DocumentWindowController::setPublishHandler(PublishHandler handler)
{
    publishHandler() = std::move(handler);
}

void DocumentWindowController::publish()
{
    // Only Markdown is published; a sheet already up stays the only one.
    if (documentFormat() == formatRichText || !publishHandler() || m_modalWindowController) {
        beep();
        return;
    }
    publishHandler()(*this);
}

// open() returns at once; the end of the sheet is handled in sheetDidEnd, which the finished
// connection below triggers.
void DocumentWindowController::presentModalWindowController(QDialog* sheet)
{
    if (!sheet || !m_window)
        return;
    m_modalWindowController = sheet;
    sheet->setParent(m_window, sheet->windowFlags() | Qt::Sheet);
    sheet->setWindowModality(Qt::WindowModal);
    // The keeper belongs to the sheet, and leaves the window's filters with it.
    m_window->installEventFilter(new SheetFocusKeeper(sheet, [this] { beep(); }));
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // Only the sheet that is still current ends the modal state, so a late finished signal
        // from a replaced sheet changes nothing.
        if (m_modalWindowController == sheet)
            sheetDidEnd();
    });
    sheet->open();
}

void DocumentWindowController::sheetDidEnd()
{
    // The field is cleared before the sheet is hidden. Deletion is deferred because this can run
    // inside the sheet's own finished signal.
    QPointer<QDialog> sheet = m_modalWindowController;
    m_modalWindowController = nullptr;
    if (sheet) {
        sheet->hide();
        sheet->deleteLater();
    }
}

bool DocumentWindowController::validateMenuItem(QAction* item)
{
    // The menu title is localized again on each validation, and the cases below may then replace
    // it.
    item->setText(platform::localized(item->text()));
    const QString action = platform::actionName(item);
    bool enabled = true;
    const bool empty = textIsEmpty();
    const bool richText = documentFormat() == formatRichText;
    // Any action that is not listed here stays enabled.
    if (action == QLatin1String("presentMarkdownPreview:") || action == QLatin1String("copyHTMLToClipboard:")
        || action == QLatin1String("copyRTFToClipboard:")) {
        enabled = !richText && !empty;
    } else if (action == QLatin1String("printToPDF:") || action == QLatin1String("printMarkdownPreview:")) {
        enabled = !empty;
    } else if (action == QLatin1String("export:")) {
        // The item's tag is the export type handed to exportDocument. Rich text enables type 4
        // (its printout) and whatever types RTFExporter supports, while Markdown enables every
        // tag.
        const qint64 type = platform::tag(item);
        enabled = !empty && (documentFormat() == formatMarkdown
                             || (richText && (type == 4 || RTFExporter::isTypeSupported(type))));
    } else if (action == QLatin1String("switchDocumentFormat:")) {
        // The title names the format the document would switch to, not the one it is in now.
        item->setText(richText ? platform::localized("Make Plain Text") : platform::localized("Make Rich Text"));
    } else if (action == QLatin1String("revertDocumentToSaved:")) {
        enabled = canRevertDocumentToSaved();
    } else if (action == QLatin1String("publish:")) {
        item->setText(platform::localized("Publish\u2026"));
        // Publishing is offered whenever the document is not rich text. publish() still beeps if
        // no handler is set or a sheet is already up.
        enabled = !richText;
    }
    item->setEnabled(enabled);
    return enabled;
}
