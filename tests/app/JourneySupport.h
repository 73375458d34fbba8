#pragma once
// A running application for journey tests: the delegate's launch sequence installs the real
// document windows with their menus, documents open on files in a temporary folder, keys reach
// the window through QTest as the keyboard sends them, and modal dialogs are answered the way a
// user would answer them.

#include "support/TestSupport.h"

#include "app/delegate/QuilloApplicationDelegate.h"
#include "app/document/QuilloDocument.h"
#include "app/document/TextDocumentController.h"
#include "app/windowing/DocumentNoticeBar.h"
#include "app/windowing/DocumentWindow.h"
#include "app/windowing/DocumentWindowController.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/text/TextStorage.h"
#include "editor/themes/QuilloThemeController.h"
#include "editor/view/TextView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace journey {

// Things that are not regular files, made under names a document could have.
enum class SpecialFile { Pipe, Socket, Folder };

inline bool makeSpecialFile(SpecialFile kind, const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case SpecialFile::Pipe:
        return ::mkfifo(name.constData(), 0600) == 0;
    case SpecialFile::Socket: {
        // The socket's file stays after its descriptor is closed.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (fd < 0 || size_t(name.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return bound;
    }
    case SpecialFile::Folder:
        return ::mkdir(name.constData(), 0700) == 0;
    }
    return false;
}

// A file-size limit on the process while it lives, as a full disk would stop a write; root is
// held to it too.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_was);
        m_handler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_was;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_was);
        ::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_was {};
    sighandler_t m_handler;
};

inline QString plainTitle(QString text)
{
    text.remove(QLatin1Char('&'));
    const int tab = text.indexOf(QLatin1Char('\t'));
    return tab < 0 ? text : text.left(tab);
}

// Answers modal dialogs as they appear. Each handler takes the next modal widget, in order; the
// text of every message box seen is kept, so a test can tell what was asked and how often.
class DialogAnswerer : public QObject {
public:
    using Handler = std::function<void(QWidget* dialog)>;

    DialogAnswerer()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }
    // Queues an answer for the next modal dialog.
    void then(Handler handler) { m_handlers.push_back(std::move(handler)); }
    // Clicks the message box button with this role, or with this text.
    void thenClick(QMessageBox::StandardButton button)
    {
        then([button](QWidget* dialog) {
            if (auto* box = qobject_cast<QMessageBox*>(dialog))
                if (QAbstractButton* b = box->button(button))
                    b->click();
        });
    }
    void thenClickText(const QString& text)
    {
        then([text](QWidget* dialog) {
            for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
                if (plainTitle(b->text()) == text) {
                    b->click();
                    return;
                }
        });
    }
    // Sends a key to the dialog (Escape or Return, say), as the keyboard would.
    void thenKey(Qt::Key key)
    {
        then([key](QWidget* dialog) { QTest::keyClick(dialog, key); });
    }
    // Picks a path in a file dialog and accepts it: the folder, then the name typed into the
    // name field as a user would (selectFile leaves a focused name field, and the name the
    // dialog proposed, alone).
    void thenChooseFile(const QString& path)
    {
        then([path](QWidget* dialog) {
            if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
                const QFileInfo place(path);
                files->setDirectory(place.absolutePath());
                if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    name->setText(place.fileName());
                else
                    files->selectFile(path);
                static_cast<QDialog*>(files)->accept(); // QFileDialog::accept, by its public base
            }
        });
    }
    // The texts of the message boxes seen so far (their text, then informative text).
    QStringList seen;
    // Dialogs that appeared with no answer queued; they are rejected so the test goes on.
    int unexpected = 0;
    bool allAnswered() const { return m_handlers.empty(); }

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == m_last)
            return;
        if (!modal->isVisible())
            return;
        m_last = modal;
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            seen << (box->text() + (box->informativeText().isEmpty() ? QString() : QStringLiteral("\n") + box->informativeText()));
        QPointer<QWidget> guard(modal);
        if (m_handlers.empty()) {
            ++unexpected;
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            return;
        }
        Handler handler = std::move(m_handlers.front());
        m_handlers.erase(m_handlers.begin());
        handler(modal);
        // A dialog that stays up after its answer can be answered again by the next handler.
        QTimer::singleShot(0, this, [this, guard] {
            if (guard && guard->isVisible() && m_last == guard)
                m_last = nullptr;
        });
    }

    QTimer m_timer;
    std::vector<Handler> m_handlers;
    QPointer<QWidget> m_last;
};

// The application as main() starts it, with documents on files in a temporary folder.
class JourneyFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QuilloUserDefaults& defaults = QuilloUserDefaults::standardUserDefaults();
        defaults.setDefaultDocumentFormat(2);
        defaults.setUseDefaultTheme(true);
        defaults.setWelcomeScreenShouldAppear(false);
        defaults.setDocumentWindowFrame(QString());
        m_delegate = std::make_unique<QuilloApplicationDelegate>();
        m_delegate->applicationWillFinishLaunching();
    }
    void TearDown() override
    {
        // Whatever the test left edited is dropped without asking.
        TextDocumentController& documents = TextDocumentController::sharedDocumentController();
        while (!documents.documents().empty())
            documents.documents().front()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        documents.setWindowControllerFactory({});
        m_delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // --- Files -------------------------------------------------------------------------------------
    QString path(const QString& name) const { return m_dir.filePath(name); }
    void writeFile(const QString& name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    QByteArray readFile(const QString& name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // --- Documents and their windows -----------------------------------------------------------------
    QuilloDocument* open(const QString& name)
    {
        platform::Error error;
        QuilloDocument* document = TextDocumentController::sharedDocumentController().openDocumentWithContentsOfURL(
            QUrl::fromLocalFile(path(name)), true, &error);
        // The reason holds what a converter (LibreOffice) said.
        EXPECT_NE(document, nullptr) << error.localizedDescription().toStdString() << "\n"
                                     << error.localizedFailureReason().toStdString();
        if (document)
            activate(document);
        return document;
    }
    QuilloDocument* newDocument()
    {
        platform::Error error;
        QuilloDocument* document =
            TextDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(true, &error);
        EXPECT_NE(document, nullptr) << error.localizedDescription().toStdString();
        if (document)
            activate(document);
        return document;
    }
    static DocumentWindowController* controller(QuilloDocument* document)
    {
        return dynamic_cast<DocumentWindowController*>(document->windowController());
    }
    static DocumentWindow* window(QuilloDocument* document) { return controller(document)->documentWindow(); }
    static TextView* view(QuilloDocument* document) { return controller(document)->textView(); }
    // The notice bar's button of that title, or null while the bar shows none.
    static QAbstractButton* noticeButton(QuilloDocument* document, const QString& title)
    {
        for (QAbstractButton* button : controller(document)->noticeBar()->findChildren<QAbstractButton*>())
            if (button->text() == title)
                return button;
        return nullptr;
    }
    static QString text(QuilloDocument* document) { return document->textStorage()->string(); }
    static void activate(QuilloDocument* document)
    {
        DocumentWindow* w = window(document);
        w->show();
        QApplication::setActiveWindow(w);
        view(document)->setFocus();
        QCoreApplication::processEvents();
    }
    // Waits until the save under way on a worker thread, if any, has ended and the event loop has
    // taken in what it did. The bound only keeps a broken save from hanging the test.
    static bool backgroundSaveTakenIn(QuilloDocument* document)
    {
        if (!document->isSavingInBackground())
            return true;
        QSignalSpy ended(document, &Document::backgroundSaveDidEnd);
        return ended.wait(60000);
    }
    // Runs what the autosave timer runs and waits until the save it started is taken in. Tests
    // that autosave keep the timer's delay long and autosave with this: a timer due as one save
    // ends starts the next in the same turn of the event loop. No autosave writes a version
    // another program may still be writing: one taken in is waited for until it has settled.
    // The bounds only keep a broken document from hanging the test.
    static bool autosaveNow(QuilloDocument* document)
    {
        if (document->hasProvisionalVersion()) {
            QSignalSpy settled(document, &QuilloDocument::provisionalVersionDidEnd);
            if (!settled.wait(60000))
                return false;
        }
        document->autosaveInBackground();
        return backgroundSaveTakenIn(document);
    }
    static QList<QuilloDocument*> documents()
    {
        QList<QuilloDocument*> list;
        for (QuilloDocument* d : TextDocumentController::sharedDocumentController().documents())
            list << d;
        return list;
    }

    // --- Keys ---------------------------------------------------------------------------------------
    // Types text into the document's editor, one key press and release per character.
    static void type(QuilloDocument* document, const QString& text)
    {
        activate(document);
        QWidget* target = view(document);
        for (const QChar c : text) {
            if (c == QLatin1Char('\n')) {
                QTest::keyClick(target, Qt::Key_Return);
                continue;
            }
            const int key = c.isLetter() && c.unicode() < 128 ? Qt::Key_A + (c.toUpper().unicode() - 'A')
                                                              : int(c.unicode());
            const Qt::KeyboardModifiers modifiers = c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
            QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(c));
            QKeyEvent release(QEvent::KeyRelease, key, modifiers, QString(c));
            QCoreApplication::sendEvent(target, &press);
            QCoreApplication::sendEvent(target, &release);
        }
        QCoreApplication::processEvents();
    }
    // A key or chord on the focused widget of the document's window; shortcuts of the window's
    // menus fire as they do for a user.
    static void key(QuilloDocument* document, Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        activate(document);
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : view(document);
        QTest::keyClick(focus, k, modifiers);
        QCoreApplication::processEvents();
    }

    // Ctrl+S on the document's window, then the end of the save and of what it put to the user: a
    // long text is written on a worker thread while the window goes on taking keys. The bound only
    // keeps a broken save from hanging the test.
    static bool saveAndWait(QuilloDocument* document)
    {
        QSignalSpy ended(controller(document), &DocumentWindowController::savesDidEnd);
        key(document, Qt::Key_S, Qt::ControlModifier);
        return !ended.isEmpty() || ended.wait(60000);
    }

    // --- Menus ----------------------------------------------------------------------------------------
    // The item at a path of titles in the window's menu bar ("File", "Export", "HTML"), or none.
    static QAction* menuItem(QuilloDocument* document, const QStringList& titles)
    {
        QList<QAction*> actions = window(document)->menuBar()->actions();
        QAction* found = nullptr;
        for (const QString& title : titles) {
            found = nullptr;
            for (QAction* a : actions)
                if (plainTitle(a->text()) == title) {
                    found = a;
                    break;
                }
            if (!found)
                return nullptr;
            if (found->menu()) {
                emit found->menu()->aboutToShow(); // validation, as opening the menu runs it
                actions = found->menu()->actions();
            }
        }
        return found;
    }
    // Chooses a menu item as a user would: only when the opened menu shows it enabled.
    static bool choose(QuilloDocument* document, const QStringList& titles)
    {
        QAction* item = menuItem(document, titles);
        if (!item || !item->isEnabled() || !item->isVisible())
            return false;
        item->trigger();
        QCoreApplication::processEvents();
        return true;
    }

    QuilloApplicationDelegate& delegate() { return *m_delegate; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QuilloApplicationDelegate> m_delegate;
};

} // namespace journey
