/*
 * Places the account view's controls at fixed positions in one column and keeps the blog names and
 * the selected name, rebuilding the pop-up from both. On presentation it first shows what the
 * service already holds, then starts a refresh. The refresh's callback reads the list, the
 * selection and the name again. A choice in the pop-up goes back to the service and is announced
 * to the owner.
 */
#include "publishing-ui/common/QPBlogChoiceConfigViewController.h"

#include "publishing-ui/common/PublishingTextStyles.h"

#include "publishing/QPKeyring.h"
#include "publishing/metaweblog/QPMetaWeblog.h"

#include "platform/Localization.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {
constexpr int leftMargin = 24;
constexpr int columnWidth = 360;
} // namespace

QPBlogChoiceConfigViewController::QPBlogChoiceConfigViewController(const std::shared_ptr<QPPublishingService>& service,
                                                                   QWidget* parent)
    : QuilloPublishingConfigViewController(service, parent), m_signedInAsLabel(new QLabel(this)),
      m_blogsPopUpLabel(new QLabel(this)), m_blogsPopUpButton(new QComboBox(this)),
      m_signOutButton(new QPushButton(this))
{
    m_signedInAsLabel->setTextFormat(Qt::RichText);
    m_signedInAsLabel->setGeometry(leftMargin, 24, columnWidth, 20);
    m_blogsPopUpLabel->setGeometry(leftMargin, 62, columnWidth, 18);
    // The pop-up is 80 pixels narrower than the column.
    m_blogsPopUpButton->setGeometry(leftMargin, 82, columnWidth - 80, 26);
    m_signOutButton->setGeometry(leftMargin, 130, 110, 28);
    // The index is checked against the stored names because the placeholder entry shown for an
    // empty list has index 0 but no name.
    connect(m_blogsPopUpButton, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_blogsDisplayNames.size())
            blogSelectedDidChange(m_blogsDisplayNames.at(index));
    });
    connect(m_signOutButton, &QPushButton::clicked, this, [this] { signOutAction(); });
}

int QPBlogChoiceConfigViewController::controlsBottom() const
{
    // geometry().bottom() is the last row inside the button, so adding one gives the first free
    // row: 130 + 28 = 158.
    return m_signOutButton->geometry().bottom() + 1;
}

QString QPBlogChoiceConfigViewController::popUpCaption() const
{
    return platform::localized("Publish to");
}

QString QPBlogChoiceConfigViewController::noBlogsPlaceholder() const
{
    return platform::localized("No blogs available");
}

void QPBlogChoiceConfigViewController::prepareForPresentation()
{
    m_blogsPopUpLabel->setText(popUpCaption());
    m_signOutButton->setText(platform::localized("Sign Out"));
    // Names load before the selection, and both rebuild the pop-up, so the selected name is looked
    // up in the fresh list.
    updateBlogsNames();
    updateSelectedBlogDisplayName();
    updateSignInAsLabel();
    refreshFromService();
}

void QPBlogChoiceConfigViewController::updateBlogsNames()
{
    m_blogsDisplayNames = serviceBlogsDisplayNames();
    reloadPopUp();
    blogsDidChange();
}

void QPBlogChoiceConfigViewController::updateSelectedBlogDisplayName()
{
    m_selectedBlogDisplayName = serviceSelectedBlogDisplayName();
    reloadPopUp();
}

void QPBlogChoiceConfigViewController::reloadPopUp()
{
    // Clearing first keeps addItems from appending to the old entries.
    m_blogsPopUpButton->clear();
    if (m_blogsDisplayNames.isEmpty()) {
        m_blogsPopUpButton->addItem(noBlogsPlaceholder());
        m_blogsPopUpButton->setEnabled(false);
        return;
    }
    m_blogsPopUpButton->setEnabled(true);
    m_blogsPopUpButton->addItems(m_blogsDisplayNames);
    // No entry is chosen while the service has no selected blog among the listed ones.
    m_blogsPopUpButton->setCurrentIndex(int(m_blogsDisplayNames.indexOf(m_selectedBlogDisplayName)));
}

void QPBlogChoiceConfigViewController::updateSignInAsLabel()
{
    m_signedInAsLabel->setText(
        PublishingTextStyles::signedInAs(signedInName(), platform::localized("Waiting for user info…")));
}

void QPBlogChoiceConfigViewController::blogSelectedDidChange(const QString& displayName)
{
    // The name is stored before the service is told, so a later reloadPopUp selects it again.
    m_selectedBlogDisplayName = displayName;
    selectServiceBlogWithDisplayName(displayName);
    notifyDidUpdateService();
}

void QPBlogChoiceConfigViewController::signOutAction()
{
    signOutService();
    notifyShouldDeleteService();
}

void QPBlogChoiceConfigViewController::refreshFromService()
{
    // The activity is announced before the refresh starts, and the callback clears it before
    // anything else.
    notifyActivityWithDescription(refreshActivityText(), true);
    // The QPointer turns null if the view is destroyed, so the callback returns without touching
    // it.
    QPointer<QPBlogChoiceConfigViewController> self(this);
    // The account stays alive for the refresh even when the view goes first.
    const auto account = service();
    refreshService([self, account](bool success, const platform::Error& error) {
        if (!self)
            return;
        self->notifyActivityWithDescription(std::nullopt, false);
        if (success) {
            self->updateBlogsNames();
            self->updateSelectedBlogDisplayName();
            self->updateSignInAsLabel();
            // The owner hears of the change only after the list, selection and name are all
            // reread.
            self->notifyDidUpdateService();
        } else if (QPKeyring::isKeyringError(error) || QPMetaWeblog::isPasswordNeededError(error)) {
            // The stored list stays on show; the user learns why it is not fresh (the password
            // is asked for at the next publish).
            self->notifyActivityWithDescription(error.localizedDescription(), false);
        } else if (self->isAuthenticationError(error)) {
            // The keyring and password checks come first, so those errors are never reported as
            // invalid credentials even if isAuthenticationError would match them.
            self->notifyDidInvalidateServiceCredentials();
        }
    });
}
