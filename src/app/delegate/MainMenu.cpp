// The menu bar of a document window: the application's menus (their actions go to the
// application delegate or the document controller) and the window's own (to its controller and
// its text view). Every menu validates and re-titles its items when it opens.

#include "app/delegate/QuilloApplicationDelegate.h"
#include "app/chrome/bars/BottomBarController.h"
#include "app/chrome/markdown/MarkdownControlButton.h"
#include "app/chrome/markdown/MarkdownControlsView.h"
#include "app/document/QuilloDocument.h"
#include "app/document/TextDocumentController.h"
#include "app/windowing/DocumentViewController.h"
#include "app/windowing/DocumentWindow.h"
#include "app/windowing/DocumentWindowController.h"
#include "app/windowing/MenuBarKeyboard.h"
#include "editor/document/DocumentFormat.h"
#include "editor/fonts/FontManager.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/view/TextView.h"
#include "platform/Localization.h"
#include "platform/MenuItem.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>

namespace {

// Builds one menu item. The action name is the key that validation routes on, and the tag is an
// integer that a shared handler reads back: an export type, a heading level, a finder action or a
// font trait. Each handler is passed its own item, so one lambda can serve many items.
QAction* addItem(QMenu* menu, const char* title, const QString& action, std::function<void(QAction*)> run,
                 const QKeySequence& shortcut = {}, qint64 tag = 0)
{
    QAction* item = menu->addAction(platform::localized(title));
    // The aboutToShow validation below skips items whose name is empty, such as separators and
    // submenu entries. Every command item therefore needs a name here to be validated at all.
    platform::setActionName(item, action);
    // Left at 0 unless given. "Body Text" passes 0 explicitly, and its handler tells it from the
    // headings by that value.
    platform::setTag(item, tag);
    // An empty sequence sets no key. Items with several keys call setShortcuts on the returned
    // item afterwards, which replaces this one; the first key in that list is the one the menu
    // shows.
    if (!shortcut.isEmpty())
        item->setShortcut(shortcut);
    // The item is the connection's context, so the handler is dropped together with the item.
    // `run` is captured by value, so the lambdas built by the callers outlive this call.
    QObject::connect(item, &QAction::triggered, item, [item, run] { run(item); });
    return item;
}

} // namespace

// Lets the user pick several files and hands them all over at once. With the extensions md and
// rtf, for example, the filter reads "Documents (*.md *.rtf);;All Files (*)", so the dialog starts
// on the document formats but can still show any file.
void QuilloApplicationDelegate::openDocument()
{
    // Exactly the files the document controller opens: the plain-text and Markdown extensions,
    // then the rich-text ones.
    QStringList patterns;
    for (const QString& extension : QuilloDocumentFormats::plainTextExtensions() + QuilloDocumentFormats::rtfExtensions())
        patterns << QStringLiteral("*.") + extension;
    const QString filters = platform::localized("Documents") + QStringLiteral(" (") + patterns.join(QLatin1Char(' '))
                            + QStringLiteral(");;") + platform::localized("All Files") + QStringLiteral(" (*)");
    // The dialog is parented to whichever window is active, not to a particular document window.
    // The Open item stays enabled with no document, so there may be none.
    const QStringList paths =
        QFileDialog::getOpenFileNames(QApplication::activeWindow(), platform::localized("Open"), QString(), filters);
    // Whatever `openFiles` reports, including for an empty list after a cancelled dialog, goes
    // straight to `presentOpenFailures`.
    presentOpenFailures(openFiles(paths, QString()));
}

// Validates the items that belong to the application rather than to a window. It re-titles the
// switches first, then decides enablement, then applies that state to the item and also returns
// it.
bool QuilloApplicationDelegate::validateMenuItem(QAction* item)
{
    const QString action = platform::actionName(item);
    QuilloUserDefaults& defaults = QuilloUserDefaults::standardUserDefaults();
    TextDocumentController& documents = TextDocumentController::sharedDocumentController();
    // The default rule: an item is usable only while some document is current. The lists and
    // branches below override it.
    bool enabled = documents.currentDocument() != nullptr;
    // Switch titles name the action the item will take, not the current state. With counters
    // shown, for example, the item reads "Hide Counters". These titles are set whether or not the
    // item ends up enabled.
    if (action == QLatin1String("toggleFullScreenMode:")) {
        item->setText(platform::localized(documents.isFullScreenModeActive() ? "Exit Full Screen" : "Enter Full Screen"));
    } else if (action == QLatin1String("toggleTextCounters:")) {
        item->setText(platform::localized(defaults.displayTextCounters() ? "Hide Counters" : "Show Counters"));
    } else if (action == QLatin1String("toggleHyphenation:")) {
        item->setText(platform::localized(defaults.hyphenation() ? "Disable Hyphenation" : "Enable Hyphenation"));
    }
    // These commands make sense with no document open, so they are forced on. The list is static
    // and built once for all windows.
    static const QStringList always{QStringLiteral("presentWelcomeWindow:"), QStringLiteral("openSupportPage:"),
                                    QStringLiteral("openMarkdownGuide:"), QStringLiteral("presentPreferences:"),
                                    QStringLiteral("presentPublishingPreferences:"), QStringLiteral("presentAbout:"), QStringLiteral("newDocument:"),
                                    QStringLiteral("openDocument:"), QStringLiteral("terminate:")};
    if (always.contains(action)) {
        enabled = true;
        // Publishing's title is set again on every validation, because the item also sits in a
        // list that is checked before any re-titling.
        if (action == QLatin1String("presentPublishingPreferences:"))
            item->setText(platform::localized("Publishing\u2026"));
    } else if (action == QLatin1String("toggleTheme:")) {
        // The theme switch is always enabled and names the theme it would switch to.
        item->setText(platform::localized(isDefaultThemeActive() ? "Use Dark Theme" : "Use Light Theme"));
        enabled = true;
    } else if (action == QLatin1String("toggleFocusLock:")) {
        // Made checkable only at validation. Its enablement keeps the current-document rule.
        item->setCheckable(true);
        item->setChecked(defaults.focusLock());
    } else if (action == QLatin1String("toggleFullScreenLock:")) {
        // The lock exists only with the custom full-screen animation. Otherwise it is hidden as
        // well as disabled. When shown, it can be used only while the current document's window is
        // in full screen.
        if (defaults.useCustomFullScreenAnimation()) {
            item->setVisible(true);
            item->setCheckable(true);
            item->setChecked(defaults.fullScreenLock());
            QuilloDocument* current = documents.currentDocument();
            enabled = current && current->windowController() && current->windowController()->isWindowInFullScreen();
        } else {
            item->setVisible(false);
            enabled = false;
        }
    }
    item->setEnabled(enabled);
    return enabled;
}

// Builds a parentless menu whose ownership passes to the caller. Its single item creates a new
// document and is tied to no window, so it works when every window is closed.
std::unique_ptr<QMenu> QuilloApplicationDelegate::applicationDockMenu()
{
    auto menu = std::make_unique<QMenu>(QString());
    QAction* item = menu->addAction(platform::localized("New Document"));
    platform::setActionName(item, QStringLiteral("newDocument:"));
    connect(item, &QAction::triggered, this, [this] { newDocument(0); });
    return menu;
}

// Runs once for each document window and fills that window's own menu bar. Handlers hold a
// QPointer to the controller, so items of a window that has gone do nothing instead of reaching a
// deleted controller.
void QuilloApplicationDelegate::installMainMenu(DocumentWindowController& controller)
{
    QMenuBar* bar = controller.documentWindow()->menuBar();
    QPointer<DocumentWindowController> window(&controller);
    // Builds a handler for a controller method that takes no argument. The item is ignored.
    auto windowAction = [window](void (DocumentWindowController::*method)()) {
        return [window, method](QAction*) {
            if (window)
                (window.data()->*method)();
        };
    };
    // Builds a handler that forwards the action name and the item to the text view. The view can
    // then read the item's tag and check state. It does nothing when the window or its text view
    // is gone.
    auto textAction = [window](const QString& name) {
        return [window, name](QAction* item) {
            if (window && window->textView())
                window->textView()->performAction(name, item);
        };
    };
    // Both kinds of menu are validated when they open. Only the window menus get the re-enabling
    // on close below.
    QList<QMenu*> applicationMenus;
    QList<QMenu*> windowMenus;

    // The bar's menus open with Alt and their letter, as on every Linux desktop; no two share one.
    // File
    QMenu* file = bar->addMenu(platform::localized("&File"));
    // File is an application menu. Its window items, such as Save and Print, are still routed by
    // name when it opens, but they are not re-enabled when it closes.
    applicationMenus << file;
    addItem(file, "New", QStringLiteral("newDocument:"), [this](QAction*) { newDocument(0); }, QKeySequence::New);
    addItem(file, "Open\u2026", QStringLiteral("openDocument:"), [this](QAction*) { openDocument(); }, QKeySequence::Open);
    file->addSeparator();
    addItem(file, "Save", QStringLiteral("saveDocument:"), [window](QAction*) {
        if (window)
            window->saveDocument();
    }, QKeySequence::Save);
    addItem(file, "Save As\u2026", QStringLiteral("saveDocumentAs:"), [window](QAction*) {
        if (window)
            window->saveDocumentAs();
    }, QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    addItem(file, "Revert to Saved", QStringLiteral("revertDocumentToSaved:"), [window](QAction*) {
        if (window)
            window->revertDocumentToSaved();
    });
    // Closing goes through the window's own close path rather than destroying anything here. Any
    // question about unsaved changes is asked there.
    addItem(file, "Close", QStringLiteral("performClose:"), [window](QAction*) {
        if (window)
            window->documentWindow()->performClose();
    }, QKeySequence(QStringLiteral("Ctrl+W")));
    file->addSeparator();
    QMenu* exportMenu = file->addMenu(platform::localized("Export"));
    windowMenus << exportMenu;
    // Every export item shares one action name, and its tag alone picks the format. Choosing
    // "PDF", for example, calls exportDocument(4).
    const std::pair<const char*, qint64> exports[] = {{"HTML", 1},          {"LaTeX", 2},      {"PDF", 4},
                                                      {"Rich Text (RTF)", 8}, {"OpenDocument", 32},
                                                      {"Word (.doc)", 64},   {"Word (.docx)", 128},
                                                      {"Rich Text with Attachments (RTFD)", 256}};
    for (const auto& [title, type] : exports)
        addItem(exportMenu, title, QStringLiteral("export:"), [window](QAction* item) {
            if (window)
                window->exportDocument(platform::tag(item));
        }, {}, type);
    // The preview's Export button opens the same formats above itself.
    QAbstractButton* exportButton = controller.bottomBarController()->markdownControlsView()->exportButton();
    // The menu is placed by its own height above the button's top-left corner. With a menu 240
    // pixels tall, for example, it pops up at the button's global point (0, -240), so it opens
    // upward over the preview.
    connect(exportButton, &QAbstractButton::clicked, exportMenu, [exportMenu, exportButton] {
        exportMenu->popup(exportButton->mapToGlobal(QPoint(0, -exportMenu->sizeHint().height())));
    });
    addItem(file, "Print to PDF\u2026", QStringLiteral("printToPDF:"), windowAction(&DocumentWindowController::printToPDF));
    addItem(file, "Print\u2026", QStringLiteral("printMarkdownPreview:"), windowAction(&DocumentWindowController::printDocument),
            QKeySequence::Print);
    addItem(file, "Publish\u2026", QStringLiteral("publish:"), windowAction(&DocumentWindowController::publish));
    file->addSeparator();
    // Quit calls the same terminate() that the session and modal-window paths use. A refusal is
    // simply dropped here, because the review has already asked its questions.
    addItem(file, "Quit Quillo", QStringLiteral("terminate:"), [this](QAction*) { terminate(); },
            QKeySequence(QStringLiteral("Ctrl+Q")));

    // Edit
    QMenu* edit = bar->addMenu(platform::localized("&Edit"));
    windowMenus << edit;
    addItem(edit, "Undo", QStringLiteral("undo:"), textAction(QStringLiteral("undo:")), QKeySequence::Undo);
    // Ctrl+Shift+Z is set first and then replaced by the two-key list. It stays first, so it is
    // the key the menu shows.
    addItem(edit, "Redo", QStringLiteral("redo:"), textAction(QStringLiteral("redo:")),
            QKeySequence(QStringLiteral("Ctrl+Shift+Z")))
        ->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Shift+Z")), QKeySequence(QStringLiteral("Ctrl+Y"))});
    edit->addSeparator();
    addItem(edit, "Cut", QStringLiteral("cut:"), textAction(QStringLiteral("cut:")), QKeySequence::Cut);
    addItem(edit, "Copy", QStringLiteral("copy:"), textAction(QStringLiteral("copy:")), QKeySequence::Copy);
    addItem(edit, "Paste", QStringLiteral("paste:"), textAction(QStringLiteral("paste:")), QKeySequence::Paste);
    // The clipboard copies are made by the window controller from the whole document, not by the
    // text view.
    addItem(edit, "Copy HTML", QStringLiteral("copyHTMLToClipboard:"),
            windowAction(&DocumentWindowController::copyHTMLToClipboard), QKeySequence(QStringLiteral("Ctrl+Alt+C")));
    addItem(edit, "Copy Rich Text", QStringLiteral("copyRTFToClipboard:"),
            windowAction(&DocumentWindowController::copyRTFToClipboard));
    addItem(edit, "Select All", QStringLiteral("selectAll:"), textAction(QStringLiteral("selectAll:")),
            QKeySequence::SelectAll);
    edit->addSeparator();
    // Find: the items' tags are the finder's actions.
    QMenu* find = edit->addMenu(platform::localized("Find"));
    windowMenus << find;
    // All five Find items share this name, and each tag chooses the finder's action: Find 1, Find
    // and Replace 12, Find Next 2, Find Previous 3, Use Selection 7.
    const QString finderAction = QStringLiteral("performTextFinderAction:");
    addItem(find, "Find\u2026", finderAction, textAction(finderAction), QKeySequence::Find, 1);
    addItem(find, "Find and Replace\u2026", finderAction, textAction(finderAction), QKeySequence(QStringLiteral("Ctrl+H")), 12);
    addItem(find, "Find Next", finderAction, textAction(finderAction), QKeySequence(QStringLiteral("F3")), 2)
        ->setShortcuts({QKeySequence(QStringLiteral("F3")), QKeySequence(QStringLiteral("Ctrl+G"))});
    addItem(find, "Find Previous", finderAction, textAction(finderAction), QKeySequence(QStringLiteral("Shift+F3")), 3)
        ->setShortcuts({QKeySequence(QStringLiteral("Shift+F3")), QKeySequence(QStringLiteral("Ctrl+Shift+G"))});
    addItem(find, "Use Selection for Find", finderAction, textAction(finderAction), QKeySequence(QStringLiteral("Ctrl+E")), 7);
    // Switches: the view reads an item's state as it was before the choice, which Qt has
    // already flipped by the time the item reports it.
    auto switchAction = [window](const QString& name) {
        // Consider an item shown checked when chosen. Qt unchecks it before `triggered` fires, and
        // this flip restores it to checked, so the view sees "on" and turns the feature off. Items
        // that are not checkable are passed through unchanged.
        return [window, name](QAction* item) {
            if (item->isCheckable())
                item->setChecked(!item->isChecked());
            if (window && window->textView())
                window->textView()->performAction(name, item);
        };
    };
    QMenu* spelling = edit->addMenu(platform::localized("Spelling"));
    windowMenus << spelling;
    addItem(spelling, "Check Spelling While Typing", QStringLiteral("toggleContinuousSpellChecking:"),
            switchAction(QStringLiteral("toggleContinuousSpellChecking:")));
    QMenu* substitutions = edit->addMenu(platform::localized("Substitutions"));
    windowMenus << substitutions;
    addItem(substitutions, "Smart Pairs", QStringLiteral("setSmartPairsEnabled:"),
            switchAction(QStringLiteral("setSmartPairsEnabled:")));
    addItem(substitutions, "Smart Quotes", QStringLiteral("toggleAutomaticQuoteSubstitution:"),
            switchAction(QStringLiteral("toggleAutomaticQuoteSubstitution:")));
    addItem(substitutions, "Smart Dashes", QStringLiteral("toggleAutomaticDashSubstitution:"),
            switchAction(QStringLiteral("toggleAutomaticDashSubstitution:")));
    edit->addSeparator();
    // Preferences and Publishing are in the always-enabled list, so they work with no document
    // open.
    addItem(edit, "Preferences\u2026", QStringLiteral("presentPreferences:"), [this](QAction*) { presentPreferences(); },
            QKeySequence(QStringLiteral("Ctrl+,")));
    addItem(edit, "Publishing\u2026", QStringLiteral("presentPublishingPreferences:"),
            [this](QAction*) { presentPublishingPreferences(); });

    // Format
    QMenu* format = bar->addMenu(platform::localized("F&ormat"));
    windowMenus << format;
    // Font: the trait and size items go through the font manager, which hands them to the text
    // view (and so to the Markdown processor's emphasis and heading commands).
    QMenu* font = format->addMenu(platform::localized("Font"));
    windowMenus << font;
    // These two handlers capture no window. They go to the shared font manager, which decides
    // where the change lands.
    auto fontTrait = [](QAction* item) { FontManager::sharedFontManager().addFontTrait(item); };
    auto modifyFont = [](QAction* item) { FontManager::sharedFontManager().modifyFont(item); };
    // The tag carries the trait constant that addFontTrait reads.
    addItem(font, "Bold", QStringLiteral("addFontTrait:"), fontTrait, QKeySequence::Bold, FontBoldTrait);
    addItem(font, "Italic", QStringLiteral("addFontTrait:"), fontTrait, QKeySequence::Italic, FontItalicTrait);
    addItem(font, "Underline", QStringLiteral("underline:"), textAction(QStringLiteral("underline:")),
            QKeySequence::Underline);
    font->addSeparator();
    // Ctrl+= is a second key for Bigger, for layouts where the plus sign needs Shift.
    addItem(font, "Bigger", QStringLiteral("modifyFont:"), modifyFont, QKeySequence(QStringLiteral("Ctrl++")),
            qint64(FontAction::SizeUp))
        ->setShortcuts({QKeySequence(QStringLiteral("Ctrl++")), QKeySequence(QStringLiteral("Ctrl+="))});
    addItem(font, "Smaller", QStringLiteral("modifyFont:"), modifyFont, QKeySequence(QStringLiteral("Ctrl+-")),
            qint64(FontAction::SizeDown));
    font->addSeparator();
    addItem(font, "Show Fonts", QStringLiteral("orderFrontFontPanel:"), textAction(QStringLiteral("orderFrontFontPanel:")));
    QMenu* heading = format->addMenu(platform::localized("Heading"));
    windowMenus << heading;
    // Titles are indexed by level, so "Body Text" takes index 0.
    const char* headingTitles[] = {"Body Text", "Heading 1", "Heading 2", "Heading 3", "Heading 4", "Heading 5", "Heading 6"};
    // Levels 1 to 6 take Ctrl+1 to Ctrl+6, each with its level as the tag. Body Text is added
    // after them with Ctrl+0 and tag 0, so it sits at the bottom of the menu.
    for (int level = 1; level <= 6; ++level)
        addItem(heading, headingTitles[level], QStringLiteral("setHeadingLevel:"), textAction(QStringLiteral("setHeadingLevel:")),
                QKeySequence(QStringLiteral("Ctrl+%1").arg(level)), level);
    addItem(heading, headingTitles[0], QStringLiteral("setHeadingLevel:"), textAction(QStringLiteral("setHeadingLevel:")),
            QKeySequence(QStringLiteral("Ctrl+0")), 0);
    format->addSeparator();
    // The format switch is handled by the window controller, which also validates it, because
    // "switchDocumentFormat:" is in the window list below.
    addItem(format, "Make Rich Text", QStringLiteral("switchDocumentFormat:"),
            windowAction(&DocumentWindowController::switchDocumentFormat), QKeySequence(QStringLiteral("Ctrl+Shift+T")));
    format->addSeparator();
    addItem(format, "Bulleted List", QStringLiteral("insertBulletedList:"), textAction(QStringLiteral("insertBulletedList:")));
    addItem(format, "Numbered List", QStringLiteral("insertNumberedList:"), textAction(QStringLiteral("insertNumberedList:")));
    addItem(format, "Increase Quote Level", QStringLiteral("increaseQuoteLevel:"), textAction(QStringLiteral("increaseQuoteLevel:")));
    addItem(format, "Decrease Quote Level", QStringLiteral("decreaseQuoteLevel:"), textAction(QStringLiteral("decreaseQuoteLevel:")));
    addItem(format, "Insert Link", QStringLiteral("insertLinkPlaceholder:"), textAction(QStringLiteral("insertLinkPlaceholder:")),
            QKeySequence(QStringLiteral("Ctrl+K")));
    addItem(format, "Insert Image", QStringLiteral("insertImagePlaceholder:"), textAction(QStringLiteral("insertImagePlaceholder:")));
    addItem(format, "Indent", QStringLiteral("indentSelection:"), textAction(QStringLiteral("indentSelection:")), QKeySequence(QStringLiteral("Ctrl+]")));
    addItem(format, "Outdent", QStringLiteral("outdentSelection:"), textAction(QStringLiteral("outdentSelection:")), QKeySequence(QStringLiteral("Ctrl+[")));
    addItem(format, "Highlight", QStringLiteral("toggleHighlight:"), textAction(QStringLiteral("toggleHighlight:")));
    addItem(format, "Move Line Up", QStringLiteral("moveSelectionUp:"), textAction(QStringLiteral("moveSelectionUp:")),
            QKeySequence(QStringLiteral("Alt+Up")));
    addItem(format, "Move Line Down", QStringLiteral("moveSelectionDown:"), textAction(QStringLiteral("moveSelectionDown:")),
            QKeySequence(QStringLiteral("Alt+Down")));
    addItem(format, "Show Formatting", QStringLiteral("toggleFormattingPopover:"), textAction(QStringLiteral("toggleFormattingPopover:")));

    // View
    QMenu* view = bar->addMenu(platform::localized("&View"));
    windowMenus << view;
    addItem(view, "Preview", QStringLiteral("presentMarkdownPreview:"),
            windowAction(&DocumentWindowController::presentMarkdownPreview), QKeySequence(QStringLiteral("Ctrl+R")));
    // The handler receives the item and the delegate's validation re-titles it. Its menu title
    // therefore follows the current full-screen state, not this initial text.
    QAction* fullScreen = addItem(view, "Enter Full Screen", QStringLiteral("toggleFullScreenMode:"),
                                  [this](QAction* item) { toggleFullScreenMode(item); });
    // F11 is the Linux habit and the one the menu shows; the chord of the original keyboard stays.
    fullScreen->setShortcuts({QKeySequence(Qt::Key_F11), QKeySequence(QStringLiteral("Ctrl+Meta+F"))});
    addItem(view, "Full Screen Lock", QStringLiteral("toggleFullScreenLock:"), [this](QAction*) { toggleFullScreenLock(); });
    view->addSeparator();
    QMenu* focus = view->addMenu(platform::localized("Focus"));
    windowMenus << focus;
    // Each item turns its focus on, or off again when it is the one in force (validation
    // re-titles it), so the menu needs no item of its own for "off".
    const std::pair<const char*, qint64> scopes[] = {
        {"Enable Line Focus", 1}, {"Enable Three-Line Focus", 3}, {"Enable Paragraph Focus", 10}};
    // Each of the three items shares the name "focus:" and passes its scope as the tag (1, 3 or
    // 10). None of them is in either list below, so the text view validates them.
    for (const auto& [title, scope] : scopes)
        addItem(focus, title, QStringLiteral("focus:"), textAction(QStringLiteral("focus:")), {}, scope);
    addItem(view, "Focus Lock", QStringLiteral("toggleFocusLock:"), [this](QAction*) { toggleFocusLock(); });
    addItem(view, "Typewriter Mode", QStringLiteral("toggleTypewriterMode:"), textAction(QStringLiteral("toggleTypewriterMode:")),
            QKeySequence(QStringLiteral("Ctrl+T")));
    view->addSeparator();
    // Counters, Hyphenation and Theme pass their item to the delegate, and its validation
    // re-titles each one whenever its menu opens.
    addItem(view, "Show Counters", QStringLiteral("toggleTextCounters:"), [this](QAction* item) { toggleTextCounters(item); });
    addItem(view, "Enable Hyphenation", QStringLiteral("toggleHyphenation:"), [this](QAction* item) { toggleHyphenation(item); });
    addItem(view, "Use Dark Theme", QStringLiteral("toggleTheme:"), [this](QAction* item) { toggleTheme(item); });

    // Help
    QMenu* help = bar->addMenu(platform::localized("&Help"));
    // Help is an application menu, so its items are validated by the delegate even when the window
    // has gone.
    applicationMenus << help;
    addItem(help, "Welcome to Quillo", QStringLiteral("presentWelcomeWindow:"), [this](QAction*) { presentWelcomeWindow(); });
    addItem(help, "Markdown Guide", QStringLiteral("openMarkdownGuide:"), [this](QAction*) { openMarkdownGuide(); });
    addItem(help, "Support", QStringLiteral("openSupportPage:"), [this](QAction*) { openSupportPage(); });
    addItem(help, "Quillo Website", QStringLiteral("openQuilloWebsite:"), [this](QAction*) { openQuilloWebsite(); });
    addItem(help, "About Quillo", QStringLiteral("presentAbout:"), [this](QAction*) { presentAbout(); });

    MenuBarKeyboard::install(bar);

    // Validation when a menu opens: the window's items by the window controller and the text
    // view, the application's by this delegate.
    static const QStringList windowActions{
        QStringLiteral("export:"), QStringLiteral("printToPDF:"), QStringLiteral("printMarkdownPreview:"),
        QStringLiteral("copyHTMLToClipboard:"), QStringLiteral("copyRTFToClipboard:"),
        QStringLiteral("presentMarkdownPreview:"), QStringLiteral("switchDocumentFormat:"), QStringLiteral("publish:"),
        QStringLiteral("revertDocumentToSaved:")};
    // Any action name in neither list is validated by the text view, so a new command lands there
    // unless it is added to one of these lists.
    static const QStringList applicationActions{
        QStringLiteral("toggleFullScreenMode:"), QStringLiteral("toggleFullScreenLock:"), QStringLiteral("toggleFocusLock:"),
        QStringLiteral("toggleTextCounters:"), QStringLiteral("toggleHyphenation:"), QStringLiteral("toggleTheme:"),
        QStringLiteral("presentPreferences:"), QStringLiteral("presentPublishingPreferences:"),
        QStringLiteral("newDocument:"), QStringLiteral("openDocument:"), QStringLiteral("terminate:"), QStringLiteral("presentWelcomeWindow:"), QStringLiteral("openMarkdownGuide:"),
        QStringLiteral("openSupportPage:"), QStringLiteral("openQuilloWebsite:"), QStringLiteral("presentAbout:")};
    // A closed menu leaves its items enabled, so that their keys work whatever the menu showed
    // last; each command checks its own circumstances.
    for (QMenu* menu : windowMenus) {
        // Only named command items are re-enabled. A closed menu's keys then keep working whatever
        // the menu showed last, since each command checks its own circumstances when run.
        connect(menu, &QMenu::aboutToHide, this, [menu] {
            for (QAction* item : menu->actions())
                if (!platform::actionName(item).isEmpty())
                    item->setEnabled(true);
        });
    }
    for (QMenu* menu : applicationMenus + windowMenus) {
        // Each menu gets its own connection. The captured QPointer lets the delegate still
        // validate the application items after the window has gone.
        connect(menu, &QMenu::aboutToShow, this, [this, menu, window] {
            for (QAction* item : menu->actions()) {
                const QString action = platform::actionName(item);
                if (action.isEmpty())
                    continue;
                // Routes in order: the application list first, then the window list, then the text
                // view. For example, "export:" reaches window->validateMenuItem and "undo:" the
                // text view. With no window left, only the application items are re-validated, and
                // the others keep their last state.
                if (applicationActions.contains(action))
                    validateMenuItem(item);
                else if (window && windowActions.contains(action))
                    window->validateMenuItem(item);
                else if (window && window->textView())
                    item->setEnabled(window->textView()->validateMenuItem(item));
            }
        });
    }
}
