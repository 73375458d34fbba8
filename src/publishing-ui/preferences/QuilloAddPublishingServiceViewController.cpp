/*
 * Shows the kinds of publishing service the user can add. The constructor reads the rows from the
 * bundle's property list, builds one table row per dictionary with its artwork and name, and posts
 * the default prompt. Selecting a row clears the selection and hands that row's identifier to the
 * delegate. parsePropertyList is a small XML reader that keeps only string values inside
 * dictionaries that follow an array.
 */
#include "publishing-ui/preferences/QuilloAddPublishingServiceViewController.h"

#include "publishing-ui/common/QPServiceKind.h"
#include "publishing-ui/common/QuilloPublishingTableCellView.h"
#include "publishing-ui/preferences/PublishingNotices.h"

#include "platform/Bundle.h"
#include "platform/Localization.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QXmlStreamReader>

namespace {
constexpr int rowHeight = 70;
}

QuilloAddPublishingServiceViewController* QuilloAddPublishingServiceViewController::quilloAddPublishingServiceViewController()
{
    return new QuilloAddPublishingServiceViewController();
}

QuilloAddPublishingServiceViewController::QuilloAddPublishingServiceViewController(QWidget* parent)
    : QWidget(parent), m_tableView(new QTableWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tableView);
    // A missing or unreadable list leaves the table with no rows instead of failing.
    m_services = loadServices().value_or(QList<QVariantMap>());

    QuilloPublishingTableCellView::prepareTable(m_tableView, rowHeight);
    m_tableView->setStyleSheet(QStringLiteral("QTableWidget { background: rgb(242,242,242); gridline-color: rgb(242,242,242); }"));
    m_tableView->setRowCount(int(m_services.size()));
    for (int row = 0; row < m_services.size(); ++row) {
        // The artwork alone is a letter on a tile: the row also names its service.
        auto* cell = new QWidget();
        auto* cellLayout = new QHBoxLayout(cell);
        cellLayout->setContentsMargins(40, 0, 20, 0);
        cellLayout->setSpacing(16);
        auto* image = new QLabel(cell);
        image->setFixedSize(48, 48);
        const QPixmap artwork = QPServiceKind::publishingImage(m_services.at(row).value(QStringLiteral("image")).toString());
        // An unknown image name gives a null pixmap, and the image label is then left blank.
        if (!artwork.isNull())
            image->setPixmap(artwork.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        auto* name = new QLabel(m_services.at(row).value(QStringLiteral("name")).toString(), cell);
        name->setObjectName(QStringLiteral("serviceName"));
        name->setStyleSheet(QStringLiteral("font-size: 15px; color: rgb(60,60,60);"));
        cellLayout->addWidget(image);
        cellLayout->addWidget(name, 1);
        m_tableView->setItem(row, 0, new QTableWidgetItem());
        m_tableView->setCellWidget(row, 0, cell);
    }
    connect(m_tableView, &QTableWidget::itemSelectionChanged, this, [this] { selectionDidChange(); });
    setDefaultActivityDescription();
}

std::optional<QList<QVariantMap>> QuilloAddPublishingServiceViewController::loadServices()
{
    // found is reported separately from the data, so a missing resource can be told apart from one
    // whose contents are empty.
    bool found = false;
    const QByteArray data = platform::Bundle::main().dataForResource(
        QStringLiteral("QuilloPublishingServices"), QStringLiteral("plist"), QStringLiteral("images/publishing"), &found);
    if (!found)
        return std::nullopt;
    return parsePropertyList(data);
}

std::optional<QList<QVariantMap>> QuilloAddPublishingServiceViewController::parsePropertyList(const QByteArray& data)
{
    QXmlStreamReader xml(data);
    QList<QVariantMap> rows;
    // inArray is set at the first <array> and never reset, and only dictionaries opened after that
    // point are collected.
    bool inArray = false;
    QVariantMap current;
    bool inDict = false;
    QString key;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("array")) {
                inArray = true;
            } else if (name == QLatin1String("dict") && inArray) {
                inDict = true;
                current.clear();
            } else if (name == QLatin1String("key") && inDict) {
                // Each <string> is stored under the last <key> read, and values of any other
                // element type are skipped.
                key = xml.readElementText();
            } else if (name == QLatin1String("string") && inDict) {
                current.insert(key, xml.readElementText());
            }
        } else if (xml.isEndElement()) {
            // A row is appended at the first closing dict after its opening one, and the map is
            // cleared at the next opening dict.
            if (xml.name() == QLatin1String("dict") && inDict) {
                rows.append(current);
                inDict = false;
            }
        }
    }
    // A document with no array counts as unreadable, while an array with no dictionaries gives an
    // empty list.
    if (xml.hasError() || !inArray)
        return std::nullopt;
    return rows;
}

void QuilloAddPublishingServiceViewController::setDefaultActivityDescription()
{
    PublishingNotices::postActivity(this, platform::localized("Choose the service you want to install"), false);
}

void QuilloAddPublishingServiceViewController::selectionDidChange()
{
    const auto selected = m_tableView->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    const int row = selected.first().row();
    // QList::value gives an empty map for a row outside the list, so the identifier is then empty.
    const QString identifier = m_services.value(row).value(QStringLiteral("identifier")).toString();
    // Deselect first, so that the same kind can be picked again at once.
    m_tableView->clearSelection();
    // With no delegate set, the click is dropped once the selection has been cleared.
    if (m_delegate)
        m_delegate->addPublishingServiceViewControllerWantsNewServiceForIdentifier(this, identifier);
}
