#include "publishing-ui/common/PublishingAlerts.h"

#include "publishing-ui/common/BoundedScrolling.h"
#include "publishing-ui/common/PublishingFailureText.h"

#include "platform/Localization.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// The width at which the box wraps its text.
constexpr int wrappingWidth = 500;

// A text of the box that runs past a few lines (a server's whole message) stands in a view that
// scrolls the rest, so that the box and its button stay on the screen however long it is.
void boundLabel(QMessageBox* box, const char* name)
{
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    auto* label = box->findChild<QLabel*>(QLatin1String(name));
    if (!grid || !label || label->text().isEmpty())
        return;
    label->setWordWrap(true);
    const int lineHeight = QFontMetrics(label->font()).lineSpacing();
    const int needed = label->heightForWidth(wrappingWidth);
    if (needed <= BoundedScrolling::maximumShownLines * lineHeight)
        return;
    const int index = grid->indexOf(label);
    if (index < 0)
        return;
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    grid->removeWidget(label);
    auto* area = new QScrollArea(box);
    area->setObjectName(QLatin1String(name) + QLatin1String("_scrolling"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFocusPolicy(Qt::StrongFocus);
    area->setWidget(label);
    area->setMinimumWidth(wrappingWidth + area->verticalScrollBar()->sizeHint().width());
    area->setFixedHeight(BoundedScrolling::height(area, needed, lineHeight));
    grid->addWidget(area, row, column, rows, columns);
}

QMessageBox* showAlert(QMessageBox::Icon icon, const QString& text, const QString& informative, QWidget* parent)
{
    auto* box = new QMessageBox(icon, QString(), text, QMessageBox::NoButton, parent);
    box->addButton(platform::localized("OK"), QMessageBox::AcceptRole);
    box->setInformativeText(informative);
    boundLabel(box, "qt_msgbox_label");
    boundLabel(box, "qt_msgbox_informativelabel");
    box->setWindowModality(Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    return box;
}

} // namespace

namespace PublishingAlerts {

QMessageBox* showServiceDisabledAlert(const QString& serviceDetail, QWidget* parent)
{
    const QString title = platform::localized("%@ disabled").replace(QLatin1String("%@"), serviceDetail);
    const QString message =
        platform::localized("Quillo no longer has permission to access %@. To continue using %@ you will need to "
                            "setup it again.")
            .replace(QLatin1String("%@"), serviceDetail);
    return showAlert(QMessageBox::Warning, title, message, parent);
}

QMessageBox* presentError(const platform::Error& error, QWidget* parent)
{
    // A server's HTTP failure: the sentence, and the status check's words below it (the server's
    // reply, which may be a whole page, is no help here).
    if (const auto failure = PublishingFailureText::httpFailure(error))
        return showAlert(QMessageBox::Warning, PublishingFailureText::sentence(*failure), failure->details, parent);
    return showAlert(QMessageBox::Warning, error.localizedDescription(),
                     error.userInfo.value(platform::LocalizedRecoverySuggestionKey).toString(), parent);
}

QMessageBox* showLinkGoneAlert(const QString& fileName, const QString& address, QWidget* parent)
{
    const QString text =
        platform::localized("\u201c%1\u201d was uploaded, but the document no longer links to it.").arg(fileName);
    const QString informative =
        platform::localized("The document changed while the file was uploading, so nothing in it was replaced. The "
                            "file\u2019s address is %1")
            .arg(address);
    QMessageBox* box = showAlert(QMessageBox::Information, text, informative, parent);
    // The name comes from the document and the address from the server: shown as written, never
    // read as markup or as a link to follow.
    box->setTextFormat(Qt::PlainText);
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    return box;
}

} // namespace PublishingAlerts
