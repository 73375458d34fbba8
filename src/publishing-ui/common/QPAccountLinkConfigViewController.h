#pragma once
// The account view of the services that post to one place of the user's (Medium, Scriptogram):
// who is signed in, a line that links to that place, and sign-out.

#include "publishing-ui/preferences/QuilloPublishingConfigViewController.h"

#include <optional>

class QLabel;
class QPushButton;

class QPAccountLinkConfigViewController : public QuilloPublishingConfigViewController {
    Q_OBJECT
public:
    explicit QPAccountLinkConfigViewController(const std::shared_ptr<QPPublishingService>& service,
                                               QWidget* parent = nullptr);

    void prepareForPresentation() override;
    void signOut();

    QLabel* signedInAsLabel() const { return m_signedInAsLabel; }
    QPushButton* signOutButton() const { return m_signOutButton; }

protected:
    // The linked line: its words, then the link's text and address.
    struct Link {
        QString caption;
        QString text;
        QString address;
    };

    // The signed-in name, or null while the service has none.
    virtual QString signedInName() const = 0;
    // No line at all while the account has nothing to link to.
    virtual std::optional<Link> accountLink() const = 0;
    virtual void signOutService() = 0;

    QLabel* linkLabel() const { return m_linkLabel; }

private:
    QLabel* m_signedInAsLabel;
    QLabel* m_linkLabel;
    QPushButton* m_signOutButton;
};

// The account view of one service class: the signed-in name is the account's full name and
// sign-out signs the account out, so a kind says only what its line links to.
template <class Service>
class QPServiceAccountLinkConfigViewController : public QPAccountLinkConfigViewController {
public:
    using QPAccountLinkConfigViewController::QPAccountLinkConfigViewController;

protected:
    Service* account() const { return dynamic_cast<Service*>(service().get()); }

    QString signedInName() const override
    {
        const Service* service = account();
        return service ? service->fullName() : QString();
    }

    void signOutService() override
    {
        if (Service* service = account())
            service->signOut();
    }
};
