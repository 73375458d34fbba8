#include "publishing-ui/medium/QPMediumConfigViewController.h"

#include "publishing-ui/common/PublishingTextStyles.h"

#include "publishing/medium/QPMedium.h"

#include "platform/Localization.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QPMediumConfigViewController::QPMediumConfigViewController(const std::shared_ptr<QPPublishingService>& service,
                                                           QWidget* parent)
    : QuilloPublishingConfigViewController(service, parent), m_signedInAsLabel(new QLabel(this)),
      m_profileLabel(new QLabel(this)), m_signOutButton(new QPushButton(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(m_signedInAsLabel);
    layout->addWidget(m_profileLabel);
    layout->addStretch();
    layout->addWidget(m_signOutButton, 0, Qt::AlignLeft);
    m_signedInAsLabel->setTextFormat(Qt::RichText);
    PublishingTextStyles::prepareLinkLabel(m_profileLabel);
    connect(m_signOutButton, &QPushButton::clicked, this, [this] { signOut(); });
}

QPMedium* QPMediumConfigViewController::medium() const
{
    return dynamic_cast<QPMedium*>(service().get());
}

void QPMediumConfigViewController::prepareForPresentation()
{
    m_signOutButton->setText(platform::localized("Sign Out"));
    const QPMedium* account = medium();
    m_signedInAsLabel->setText(PublishingTextStyles::signedInAs(account ? account->fullName() : QString(),
                                                                platform::localized("No user info.")));
    // Without a profile address there is nothing to link to; the line stays empty.
    if (account && !account->userURL().isEmpty()) {
        m_profileLabel->setText(QStringLiteral("<span style=\"font-size: 13px;\">%1%2</span>")
                                    .arg(PublishingTextStyles::escaped(platform::localized("Your profile is at ")),
                                         PublishingTextStyles::link(account->userURL(), account->userURL(), 13)));
    }
}

void QPMediumConfigViewController::signOut()
{
    if (QPMedium* account = medium())
        account->signOut();
    notifyShouldDeleteService();
}
