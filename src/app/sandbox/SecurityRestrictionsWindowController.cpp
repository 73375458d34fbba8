#include "app/sandbox/SecurityRestrictionsWindowController.h"

#include "app/sandbox/SecurityRestrictionTableCellView.h"
#include "app/sandbox/SecurityRestrictionsWindow.h"
#include "app/sandbox/SecurityScopedBookmarksController.h"
#include "app/shell/ProductWebsite.h"
#include "app/shell/WebPageOpener.h"
#include "editor/themes/BundleImage.h"
#include "platform/CallOnce.h"
#include "platform/Localization.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString abbreviatingWithTildeInPath(const QString& path)
{
    const QString home = QDir::homePath();
    if (home.isEmpty() || home == QLatin1String("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

} // namespace

std::unique_ptr<SecurityRestrictionsWindowController> SecurityRestrictionsWindowController::
    securityRestrictionsWindowController()
{
    return std::make_unique<SecurityRestrictionsWindowController>(SecurityScopedBookmarksController::sharedController());
}

SecurityRestrictionsWindowController::SecurityRestrictionsWindowController(SecurityScopedBookmarksController& store,
                                                                           QObject* parent)
    : QObject(parent), m_store(store)
{
    windowDidLoad();
}

SecurityRestrictionsWindowController::~SecurityRestrictionsWindowController()
{
    m_isWindowDelegate = false;
    delete m_window.data();
}

void SecurityRestrictionsWindowController::windowDidLoad()
{
    m_window = new SecurityRestrictionsWindow;
    m_window->setWindowTitle(platform::localized("Resource Access"));
    m_window->resize(560, 380);
    m_window->setMinimumSize(420, 260);

    m_cautionImageView = new QLabel(m_window);
    m_cautionImageView->setObjectName(QStringLiteral("cautionImageView"));
    m_cautionImageView->setPixmap(m_window->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    m_cautionImageView->setAlignment(Qt::AlignTop);

    m_descriptionTextField = new QLabel(m_window);
    m_descriptionTextField->setObjectName(QStringLiteral("descriptionTextField"));
    m_descriptionTextField->setWordWrap(true);
    m_descriptionTextField->setTextFormat(Qt::RichText);
    QFont descriptionFont = m_descriptionTextField->font();
    descriptionFont.setPointSizeF(11);
    m_descriptionTextField->setFont(descriptionFont);
    m_descriptionTextField->setText(
        QStringLiteral("<p style=\"line-height: 18px; margin: 0\"><b>%1</b>%2</p>")
            .arg(escaped(platform::localized("Quillo cannot read the following files because of their permissions.")),
                 escaped(platform::localized(" Give your user read access to each of them (in the file manager\u2019s "
                                             "Properties, or with \u201cchmod u+r\u201d), then choose Continue."))));

    m_outlineView = new QTreeWidget(m_window);
    m_outlineView->setObjectName(QStringLiteral("outlineView"));
    m_outlineView->setHeaderHidden(true);
    m_outlineView->setColumnCount(1);
    m_outlineView->setSelectionMode(QAbstractItemView::NoSelection);
    m_outlineView->setFocusPolicy(Qt::NoFocus);
    m_outlineView->setRootIsDecorated(true);

    m_helpButton = new QPushButton(platform::localized("Help"), m_window);
    m_helpButton->setObjectName(QStringLiteral("helpButton"));
    m_ignoreButton = new QPushButton(platform::localized("Ignore"), m_window);
    m_ignoreButton->setObjectName(QStringLiteral("ignoreButton"));
    m_continueButton = new QPushButton(platform::localized("Continue"), m_window);
    m_continueButton->setObjectName(QStringLiteral("continueButton"));
    m_continueButton->setDefault(true);
    m_window->setDefaultButton(m_continueButton);

    auto* top = new QHBoxLayout;
    top->addWidget(m_cautionImageView);
    top->addWidget(m_descriptionTextField, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_helpButton);
    buttons->addStretch(1);
    buttons->addWidget(m_ignoreButton);
    buttons->addWidget(m_continueButton);
    auto* layout = new QVBoxLayout(m_window);
    layout->addLayout(top);
    layout->addWidget(m_outlineView, 1);
    layout->addLayout(buttons);

    connect(m_helpButton, &QPushButton::clicked, this, [this] { helpAction(); });
    connect(m_ignoreButton, &QPushButton::clicked, this, [this] { ignoreAction(); });
    connect(m_continueButton, &QPushButton::clicked, this, [this] { continueAction(); });
    connect(m_window, &EscapeClosableWindow::windowWillClose, this, [this] { windowWillClose(); });
}

void SecurityRestrictionsWindowController::setUrls(const QList<QUrl>& urls)
{
    m_urls.clear();
    for (const QUrl& url : urls) {
        if (!m_urls.contains(url))
            m_urls.append(url);
    }
}

void SecurityRestrictionsWindowController::presentWithCompletionHandler(CompletionHandler handler)
{
    m_completionHandler = std::move(handler);
    m_isWindowDelegate = true;
    m_tree = buildSecurityResourceTree(m_urls);
    reloadOutline();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void SecurityRestrictionsWindowController::helpAction()
{
    WebPageOpener::shared().openURL(ProductWebsite::pageWithPath(QStringLiteral("/filepermissions/")));
}

void SecurityRestrictionsWindowController::ignoreAction()
{
    m_isWindowDelegate = false;
    m_window->close();
    finish(false);
}

void SecurityRestrictionsWindowController::continueAction()
{
    m_isWindowDelegate = false;
    m_window->close();
    finish(true);
}

void SecurityRestrictionsWindowController::windowWillClose()
{
    if (!m_isWindowDelegate)
        return;
    m_isWindowDelegate = false;
    finish(false);
}

void SecurityRestrictionsWindowController::finish(bool continueLoading)
{
    platform::callOnce(m_completionHandler, continueLoading);
}

void SecurityRestrictionsWindowController::resolveAction(QObject* sender)
{
    // The button's enclosing row names the resource.
    SecurityRestrictionTableCellView* cell = nullptr;
    for (QObject* o = sender; o && !cell; o = o->parent())
        cell = qobject_cast<SecurityRestrictionTableCellView*>(o);
    if (!cell)
        return;
    const SecurityResourceNode* node = nodeForPath(cell->path());
    const QUrl start = QUrl::fromLocalFile(cell->path());
    const bool chooseFolders = (node && node->isGroup()) || QFileInfo(cell->path()).isDir();
    const QList<QUrl> chosen = m_openPanel ? m_openPanel(start, chooseFolders) : runOpenPanel(start, chooseFolders);
    if (chosen.isEmpty())
        return;
    for (const QUrl& url : chosen)
        m_store.addAppScopedBookmarkForURL(url);
    m_store.stopAccessForAppScopedBookmarks();
    m_store.startAccessForAppScopedBookmarks();
    // Later on the main queue, as the grant's own events settle; dropped if the controller goes.
    QMetaObject::invokeMethod(this, [this] { reloadOutline(); }, Qt::QueuedConnection);
}

bool SecurityRestrictionsWindowController::isPathAccessible(const QString& path) const
{
    return m_store.isURLAccessibleViaSecurityScopedBookmarks(QUrl::fromLocalFile(path));
}

void SecurityRestrictionsWindowController::setOpenPanel(OpenPanel panel)
{
    m_openPanel = std::move(panel);
}

QList<SecurityRestrictionTableCellView*> SecurityRestrictionsWindowController::cellViews() const
{
    QList<SecurityRestrictionTableCellView*> cells;
    for (QTreeWidgetItemIterator it(m_outlineView); *it; ++it) {
        if (auto* cell = qobject_cast<SecurityRestrictionTableCellView*>(m_outlineView->itemWidget(*it, 0)))
            cells.append(cell);
    }
    return cells;
}

void SecurityRestrictionsWindowController::reloadOutline()
{
    m_outlineView->clear();
    for (const SecurityResourceNode& node : m_tree)
        addNode(node, nullptr);
    m_outlineView->expandAll();
}

void SecurityRestrictionsWindowController::addNode(const SecurityResourceNode& node, QTreeWidgetItem* parent)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_outlineView);
    item->setFlags(Qt::ItemIsEnabled);
    item->setSizeHint(0, QSize(0, 28));
    auto* cell = new SecurityRestrictionTableCellView;
    configureCellView(cell, node.path);
    m_outlineView->setItemWidget(item, 0, cell);
    for (const SecurityResourceNode& child : node.children)
        addNode(child, item);
}

void SecurityRestrictionsWindowController::configureCellView(SecurityRestrictionTableCellView* cell,
                                                             const QString& path)
{
    cell->setPath(path);
    cell->setToolTip(path);
    cell->textField()->setText(abbreviatingWithTildeInPath(path));
    static const QFileIconProvider icons;
    cell->imageView()->setPixmap(icons.icon(QFileInfo(path)).pixmap(16, 16));
    const bool accessible = isPathAccessible(path);
    cell->resolveButton()->setVisible(!accessible);
    cell->resolvedImage()->setVisible(accessible);
    if (accessible) {
        const QImage mark = bundleImageNamed(QStringLiteral("app/SecurityResourceResolved"));
        cell->resolvedImage()->setPixmap(QPixmap::fromImage(mark));
    } else {
        cell->resolveButton()->setText(platform::localized("Resolve"));
        connect(cell->resolveButton(), &QPushButton::clicked, this,
                [this, button = cell->resolveButton()] { resolveAction(button); });
    }
}

const SecurityResourceNode* SecurityRestrictionsWindowController::nodeForPath(const QString& path) const
{
    const std::function<const SecurityResourceNode*(const QList<SecurityResourceNode>&)> find =
        [&](const QList<SecurityResourceNode>& nodes) -> const SecurityResourceNode* {
        for (const SecurityResourceNode& node : nodes) {
            if (node.path == path)
                return &node;
            if (const SecurityResourceNode* found = find(node.children))
                return found;
        }
        return nullptr;
    };
    return find(m_tree);
}

QList<QUrl> SecurityRestrictionsWindowController::runOpenPanel(const QUrl& start, bool chooseFolders)
{
    const QString title = platform::localized("Grant Access");
    if (chooseFolders) {
        const QUrl folder = QFileDialog::getExistingDirectoryUrl(nullptr, title, start);
        return folder.isEmpty() ? QList<QUrl>() : QList<QUrl>{folder};
    }
    return QFileDialog::getOpenFileUrls(nullptr, title, start);
}
