#include "publishing-ui/common/PublishingAlerts.h"

#include "platform/Localization.h"

#include <QMessageBox>

namespace {

QMessageBox* showAlert(QMessageBox::Icon icon, const QString& text, const QString& informative, QWidget* parent)
{
    auto* box = new QMessageBox(icon, QString(), text, QMessageBox::NoButton, parent);
    box->addButton(platform::localized("OK"), QMessageBox::AcceptRole);
    box->setInformativeText(informative);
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
    return showAlert(QMessageBox::Warning, error.localizedDescription(),
                     error.userInfo.value(platform::LocalizedRecoverySuggestionKey).toString(), parent);
}

} // namespace PublishingAlerts
