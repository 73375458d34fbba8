// The save panel shown for real: a file chooser on the window with the proposed name, the
// starting folder, the accessory view and the allowed type.

#include "ExportTestSupport.h"

#include "export/ExportAccessoryView.h"
#include "export/ExportSavePanel.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>

namespace {

// Polls for up to 5000 ms for a visible file dialog that is a child of the window; on timeout it
// returns whatever child it last found, which may be null or hidden.
QFileDialog* openDialog(QWidget* window)
{
    QFileDialog* dialog = nullptr;
    testsupport::waitUntil([&] {
        dialog = window->findChild<QFileDialog*>();
        return dialog && dialog->isVisible();
    }, 5000);
    return dialog;
}

} // namespace

TEST(SavePanel, ShowsAChooserOnTheWindowAndAddsTheExtensionWhenLeftOut)
{
    exporttest::DocumentWindow document;
    // The window is shown so that the chooser can be window-modal on it.
    document.window->show();
    ExportSavePanel panel;
    panel.setTitle(QStringLiteral("Export…"));
    panel.setDirectoryURL(QUrl::fromLocalFile(document.folder.path()));
    panel.setNameFieldStringValue(QStringLiteral("Essay.doc"));
    panel.setAllowedFileTypes({QStringLiteral("doc")});
    panel.setAccessoryView(makeCheckboxAccessoryView(QStringLiteral("Use Word 2007 format (.docx)"), false));
    std::optional<bool> confirmed;
    // The callback receives true on accept and false on reject; confirmed stays empty until one of
    // them happens.
    panel.beginSheetModalForWindow(document.window.get(), [&](bool ok) { confirmed = ok; });
    QFileDialog* dialog = openDialog(document.window.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Export…"));
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    // Compared as QFileInfo so that two spellings of the same folder still match.
    EXPECT_EQ(QFileInfo(dialog->directory().absolutePath()), QFileInfo(document.folder.path()));
    EXPECT_EQ(QFileInfo(dialog->selectedFiles().value(0)).fileName(), QStringLiteral("Essay.doc"));
    ASSERT_NE(checkboxOfAccessoryView(panel.accessoryView()), nullptr);
    // The accessory view's top-level window is the dialog, so the view was placed inside it.
    EXPECT_EQ(panel.accessoryView()->window(), dialog) << "the accessory sits in the chooser";

    // Switching the type while the panel is open renames the proposal.
    panel.setAllowedFileTypes({QStringLiteral("docx")});
    EXPECT_EQ(QFileInfo(dialog->selectedFiles().value(0)).fileName(), QStringLiteral("Essay.docx"));
    // The dialog's default suffix follows the new type as well.
    EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("docx"));

    // A name without extension, so the default suffix has something to add.
    dialog->selectFile(document.path(QStringLiteral("Chosen")));
    // Accepts through the dialog's slot, as the Save button would.
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(testsupport::waitUntil([&] { return confirmed.has_value(); }));
    EXPECT_TRUE(*confirmed);
    // "Chosen" comes back with the allowed extension added.
    EXPECT_EQ(panel.URL().toLocalFile(), document.path(QStringLiteral("Chosen.docx")));
    // The view still exists after the dialog has closed.
    EXPECT_NE(panel.accessoryView(), nullptr) << "the accessory outlives the chooser";
}

TEST(SavePanel, RejectedChooserCancels)
{
    exporttest::DocumentWindow document;
    document.window->show();
    ExportSavePanel panel;
    panel.setNameFieldStringValue(QStringLiteral("Essay.html"));
    panel.setAllowedFileTypes({QStringLiteral("html")});
    std::optional<bool> confirmed;
    panel.beginSheetModalForWindow(document.window.get(), [&](bool ok) { confirmed = ok; });
    QFileDialog* dialog = openDialog(document.window.get());
    ASSERT_NE(dialog, nullptr);
    // Rejecting ends the panel with false and leaves its URL empty.
    dialog->reject();
    ASSERT_TRUE(testsupport::waitUntil([&] { return confirmed.has_value(); }));
    EXPECT_FALSE(*confirmed);
    EXPECT_TRUE(panel.URL().isEmpty());
}
