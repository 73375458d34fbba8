// What a user meets first in a document window: Markdown coloured as soon as a file shows.

#include "support/TestSupport.h"

#include "app/delegate/QuilloApplicationDelegate.h"
#include "app/document/QuilloDocument.h"
#include "app/document/TextDocumentController.h"
#include "app/windowing/DocumentWindow.h"
#include "app/windowing/DocumentWindowController.h"
#include "editor/layout/QuilloLayoutManager.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/text/TextStorage.h"
#include "editor/themes/QuilloThemeController.h"
#include "editor/view/TextView.h"

#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TextDocumentController& documents() { return TextDocumentController::sharedDocumentController(); }

struct OpenedFile : ::testing::Test {
    void SetUp() override
    {
        QuilloUserDefaults::standardUserDefaults().setWelcomeScreenShouldAppear(false);
        QuilloUserDefaults::standardUserDefaults().setDocumentWindowFrame(QString());
        delegate = std::make_unique<QuilloApplicationDelegate>();
        delegate->applicationWillFinishLaunching();
    }
    void TearDown() override
    {
        while (!documents().documents().empty())
            documents().documents().front()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        documents().setWindowControllerFactory({});
        delegate.reset();
    }
    DocumentWindowController* open(const QString& name, const QByteArray& bytes)
    {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return nullptr;
        file.write(bytes);
        file.close();
        platform::Error error;
        QuilloDocument* document =
            documents().openDocumentWithContentsOfURL(QUrl::fromLocalFile(folder.filePath(name)), true, &error);
        return document ? dynamic_cast<DocumentWindowController*>(document->windowController()) : nullptr;
    }

    QTemporaryDir folder;
    std::unique_ptr<QuilloApplicationDelegate> delegate;
};

QVariant drawnColourAt(TextView* view, qsizetype index)
{
    return view->layoutManager()->temporaryAttributesAtCharacterIndex(index).value(TextAttribute::ForegroundColor);
}

TEST_F(OpenedFile, MarkdownIsColouredAfterTheFirstLayoutWithoutAScroll)
{
    struct Case {
        const char* name;
        bool dark;
        QByteArray file;    // empty: a new document, typed into
        QString typed;
    };
    const Case cases[] = {
        {"a file, light theme", false, "# Heading\n\nSome *words* here.\n", {}},
        {"a file, dark theme", true, "# Heading\n\nSome *words* here.\n", {}},
        {"a new document's first lines", false, {}, QStringLiteral("# Heading\n")},
    };
    for (const Case& c : cases) {
        QuilloUserDefaults::standardUserDefaults().setUseDefaultTheme(!c.dark);
        if (c.dark)
            QuilloThemeController::sharedThemeController().setupDarkTheme();
        else
            QuilloThemeController::sharedThemeController().setupLightTheme();
        const QColor markup = *QuilloThemeController::sharedThemeController().currentTheme()->themeMarkdownMarkupColor();
        DocumentWindowController* window = nullptr;
        if (c.file.isEmpty()) {
            platform::Error error;
            QuilloDocument* document = documents().openUntitledDocumentAndDisplay(true, &error);
            ASSERT_NE(document, nullptr) << c.name;
            window = dynamic_cast<DocumentWindowController*>(document->windowController());
        } else {
            window = open(QString::fromLatin1(c.name).replace(u' ', u'-') + QStringLiteral(".md"), c.file);
        }
        ASSERT_NE(window, nullptr) << c.name;
        TextView* view = window->textView();
        // The first drawing pass is over before anything is typed.
        ASSERT_TRUE(testsupport::waitUntil([&] { return view->viewport()->isVisible(); })) << c.name;
        QCoreApplication::processEvents();
        if (!c.typed.isEmpty())
            view->insertText(c.typed);
        ASSERT_TRUE(testsupport::waitUntil([&] { return drawnColourAt(view, 0).isValid(); }))
            << "the heading's markup is not coloured: " << c.name;
        EXPECT_EQ(drawnColourAt(view, 0).value<QColor>(), markup) << c.name;
        EXPECT_EQ(view->verticalScrollBar()->value(), 0) << c.name;
        window->quilloDocument().close();
    }
}

} // namespace
