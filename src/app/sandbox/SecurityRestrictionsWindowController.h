#pragma once
// Asks the user for access to local resources that a preview, export or upload could not load.
// The window lists them grouped by folder; each row can be granted through a file chooser, and
// the user then continues (the caller loads again) or goes on without them.

#include "app/sandbox/SecurityResourceTree.h"
#include "app/sandbox/SecurityRestrictionsWindow.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class SecurityRestrictionTableCellView;
class SecurityScopedBookmarksController;

class SecurityRestrictionsWindowController : public QObject {
    Q_OBJECT
public:
    // Runs once per presentation: true when the user chose to continue, false when the user chose
    // to ignore or closed the window. The handler may release the controller with deleteLater().
    using CompletionHandler = std::function<void(bool)>;
    // Lets the user choose what to grant, starting at the URL; folders when asked to, else files.
    // An empty list means the user cancelled.
    using OpenPanel = std::function<QList<QUrl>(const QUrl& start, bool chooseFolders)>;

    // A new controller with its window, over the application's bookmark store.
    static std::unique_ptr<SecurityRestrictionsWindowController> securityRestrictionsWindowController();

    explicit SecurityRestrictionsWindowController(SecurityScopedBookmarksController& store, QObject* parent = nullptr);
    ~SecurityRestrictionsWindowController() override;

    QList<QUrl> urls() const { return m_urls; }
    // The resources to list; a URL given twice is listed once.
    void setUrls(const QList<QUrl>& urls);
    const QList<SecurityResourceNode>& tree() const { return m_tree; }

    // Keeps the handler, builds the tree and shows the window.
    void presentWithCompletionHandler(CompletionHandler handler);

    void helpAction();
    void ignoreAction();
    void continueAction();
    // Sent by a row's resolve button.
    void resolveAction(QObject* sender);

    bool isPathAccessible(const QString& path) const;

    // Replaces the file chooser (tests); an empty panel restores the real one.
    void setOpenPanel(OpenPanel panel);

    SecurityRestrictionsWindow* window() const { return m_window; }
    QTreeWidget* outlineView() const { return m_outlineView; }
    QLabel* descriptionTextField() const { return m_descriptionTextField; }
    QPushButton* helpButton() const { return m_helpButton; }
    QPushButton* ignoreButton() const { return m_ignoreButton; }
    QPushButton* continueButton() const { return m_continueButton; }
    // The row views, in outline order (parents before their children).
    QList<SecurityRestrictionTableCellView*> cellViews() const;

    // Rebuilds every row from the tree, asking the store afresh.
    void reloadOutline();

private:
    void windowDidLoad();
    void windowWillClose();
    void finish(bool continueLoading);
    void addNode(const SecurityResourceNode& node, QTreeWidgetItem* parent);
    void configureCellView(SecurityRestrictionTableCellView* cell, const QString& path);
    const SecurityResourceNode* nodeForPath(const QString& path) const;
    static QList<QUrl> runOpenPanel(const QUrl& start, bool chooseFolders);

    SecurityScopedBookmarksController& m_store;
    QPointer<SecurityRestrictionsWindow> m_window;
    QTreeWidget* m_outlineView = nullptr;
    QLabel* m_descriptionTextField = nullptr;
    QLabel* m_cautionImageView = nullptr;
    QPushButton* m_helpButton = nullptr;
    QPushButton* m_ignoreButton = nullptr;
    QPushButton* m_continueButton = nullptr;
    QList<QUrl> m_urls;
    QList<SecurityResourceNode> m_tree;
    CompletionHandler m_completionHandler;
    OpenPanel m_openPanel;
    bool m_isWindowDelegate = false;
};
