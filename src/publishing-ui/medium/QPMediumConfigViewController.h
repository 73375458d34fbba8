#pragma once
// The account view of a Medium account in the publishing preferences: who is signed in, the
// profile address, and sign-out.

#include "publishing-ui/common/QPAccountLinkConfigViewController.h"

#include "publishing/medium/QPMedium.h"

class QPMediumConfigViewController : public QPServiceAccountLinkConfigViewController<QPMedium> {
    Q_OBJECT
public:
    explicit QPMediumConfigViewController(const std::shared_ptr<QPPublishingService>& service, QWidget* parent = nullptr);

    QLabel* profileLabel() const { return linkLabel(); }

protected:
    std::optional<Link> accountLink() const override;
};
