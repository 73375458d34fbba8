/*
 * Lays out the account view as one column: the signed-in line, the link line, a stretch, and the
 * sign-out button at the bottom left. It fills their texts each time the view is presented. The
 * subclass supplies the name, the link and the sign-out itself, through the pure virtual methods.
 */
#include "publishing-ui/common/QPAccountLinkConfigViewController.h"

#include "publishing-ui/common/PublishingTextStyles.h"

#include "platform/Localization.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QPAccountLinkConfigViewController::QPAccountLinkConfigViewController(const std::shared_ptr<QPPublishingService>& service,
                                                                     QWidget* parent)
    : QuilloPublishingConfigViewController(service, parent), m_signedInAsLabel(new QLabel(this)),
      m_linkLabel(new QLabel(this)), m_signOutButton(new QPushButton(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(m_signedInAsLabel);
    layout->addWidget(m_linkLabel);
    layout->addStretch();
    layout->addWidget(m_signOutButton, 0, Qt::AlignLeft);
    m_signedInAsLabel->setTextFormat(Qt::RichText);
    PublishingTextStyles::prepareLinkLabel(m_linkLabel);
    connect(m_signOutButton, &QPushButton::clicked, this, [this] { signOut(); });
}

void QPAccountLinkConfigViewController::prepareForPresentation()
{
    m_signOutButton->setText(platform::localized("Sign Out"));
    m_signedInAsLabel->setText(PublishingTextStyles::signedInAs(signedInName(), platform::localized("No user info.")));
    // With no link, the label keeps whatever text it had before.
    if (const auto link = accountLink()) {
        m_linkLabel->setText(QStringLiteral("<span style=\"font-size: 13px;\">%1%2</span>")
                                 .arg(PublishingTextStyles::escaped(link->caption),
                                      PublishingTextStyles::link(link->text, link->address, 13)));
    }
}

// The service is signed out before the owner is asked to delete it, so the sign-out still has a
// service to act on.
void QPAccountLinkConfigViewController::signOut()
{
    signOutService();
    notifyShouldDeleteService();
}
