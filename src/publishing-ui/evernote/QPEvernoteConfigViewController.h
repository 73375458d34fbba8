#pragma once
// The account view of an Evernote account: the user, the notebook that notes go to (the default
// notebook until the user picks one) and sign-out.

#include "publishing-ui/common/QPBlogChoiceConfigViewController.h"

class QPEvernote;

class QPEvernoteConfigViewController : public QPBlogChoiceConfigViewController {
    Q_OBJECT
public:
    explicit QPEvernoteConfigViewController(const std::shared_ptr<QPPublishingService>& service,
                                            QWidget* parent = nullptr);

    static bool isEvernoteAuthenticationError(const platform::Error& error);

protected:
    QStringList serviceBlogsDisplayNames() const override;
    QString serviceSelectedBlogDisplayName() const override;
    void selectServiceBlogWithDisplayName(const QString& displayName) override;
    QString signedInName() const override;
    QString noBlogsPlaceholder() const override;
    QString refreshActivityText() const override;
    void refreshService(std::function<void(bool, const platform::Error&)> completion) override;
    bool isAuthenticationError(const platform::Error& error) const override;
    void signOutService() override;

private:
    QPEvernote* evernote() const;
};
