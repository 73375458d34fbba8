#pragma once
// The account view of a Scriptogram account in the publishing preferences: who is signed in, the
// blog's address, and sign-out.

#include "publishing-ui/common/QPAccountLinkConfigViewController.h"

#include "publishing/scriptogram/QPScriptogram.h"

class QPScriptogramConfigViewController : public QPServiceAccountLinkConfigViewController<QPScriptogram> {
    Q_OBJECT
public:
    explicit QPScriptogramConfigViewController(const std::shared_ptr<QPPublishingService>& service,
                                               QWidget* parent = nullptr);

    QLabel* domainLabel() const { return linkLabel(); }

protected:
    std::optional<Link> accountLink() const override;
};
