#include "publishing-ui/scriptogram/QPScriptogramConfigViewController.h"

#include "publishing-ui/common/PublishingTextStyles.h"

#include "publishing/scriptogram/QPScriptogram.h"

#include "platform/Localization.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QPScriptogramConfigViewController::QPScriptogramConfigViewController(const std::shared_ptr<QPPublishingService>& service,
                                                                     QWidget* parent)
    : QuilloPublishingConfigViewController(service, parent), m_signedInAsLabel(new QLabel(this)),
      m_domainLabel(new QLabel(this)), m_signOutButton(new QPushButton(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(m_signedInAsLabel);
    layout->addWidget(m_domainLabel);
    layout->addStretch();
    layout->addWidget(m_signOutButton, 0, Qt::AlignLeft);
    m_signedInAsLabel->setTextFormat(Qt::RichText);
    PublishingTextStyles::prepareLinkLabel(m_domainLabel);
    connect(m_signOutButton, &QPushButton::clicked, this, [this] { signOut(); });
}

QPScriptogram* QPScriptogramConfigViewController::scriptogram() const
{
    return dynamic_cast<QPScriptogram*>(service().get());
}

void QPScriptogramConfigViewController::prepareForPresentation()
{
    m_signOutButton->setText(platform::localized("Sign Out"));
    const QPScriptogram* account = scriptogram();
    m_signedInAsLabel->setText(PublishingTextStyles::signedInAs(account ? account->fullName() : QString(),
                                                                platform::localized("No user info.")));
    if (account) {
        m_domainLabel->setText(QStringLiteral("<span style=\"font-size: 13px;\">%1%2</span>")
                                   .arg(PublishingTextStyles::escaped(platform::localized("Your blog is ")),
                                        PublishingTextStyles::link(account->domain(), account->blogURL().toString(), 13)));
    }
}

void QPScriptogramConfigViewController::signOut()
{
    if (QPScriptogram* account = scriptogram())
        account->signOut();
    notifyShouldDeleteService();
}
