#pragma once
// The account view of a Medium account in the publishing preferences: who is signed in, the
// profile address, and sign-out.

#include "publishing-ui/common/QPAccountLinkConfigViewController.h"

class QPMedium;

class QPMediumConfigViewController : public QPAccountLinkConfigViewController {
    Q_OBJECT
public:
    explicit QPMediumConfigViewController(const std::shared_ptr<QPPublishingService>& service, QWidget* parent = nullptr);

    QLabel* profileLabel() const { return linkLabel(); }

protected:
    QString signedInName() const override;
    std::optional<Link> accountLink() const override;
    void signOutService() override;

private:
    QPMedium* medium() const;
};
