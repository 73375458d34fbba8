#pragma once
// The account view of a Tumblr account: the user name, the blog to post to (shown by its domain)
// and sign-out.

#include "publishing-ui/common/QPBlogChoiceConfigViewController.h"

class QPTumblr;

class QPTumblrConfigViewController : public QPBlogChoiceConfigViewController {
    Q_OBJECT
public:
    explicit QPTumblrConfigViewController(const std::shared_ptr<QPPublishingService>& service,
                                          QWidget* parent = nullptr);

    static bool isTumblrAuthenticationError(const platform::Error& error);

protected:
    QStringList serviceBlogsDisplayNames() const override;
    QString serviceSelectedBlogDisplayName() const override;
    void selectServiceBlogWithDisplayName(const QString& displayName) override;
    QString signedInName() const override;
    QString popUpCaption() const override;
    QString refreshActivityText() const override;
    void refreshService(std::function<void(bool, const platform::Error&)> completion) override;
    bool isAuthenticationError(const platform::Error& error) const override;
    void signOutService() override;

private:
    QPTumblr* tumblr() const;
};
