#pragma once
// The account view of a Blogger account: the Google user's name, the blog to post to (shown by
// its host), sign-out, and in place of the pop-up a note with a link to Blogger when the user has
// no blog yet.

#include "publishing-ui/common/QPBlogChoiceConfigViewController.h"

class QPBlogger;

class QPBloggerConfigViewController : public QPBlogChoiceConfigViewController {
    Q_OBJECT
public:
    explicit QPBloggerConfigViewController(const std::shared_ptr<QPPublishingService>& service,
                                           QWidget* parent = nullptr);

    static bool isBloggerAuthenticationError(const platform::Error& error);

    QWidget* emptyBlogsPlaceholderView() const { return m_emptyBlogsPlaceholderView; }
    QLabel* emptyBlogsLabel() const { return m_emptyBlogsLabel; }
    QPushButton* createBlogButton() const { return m_createBlogButton; }
    // The Blogger web site's home page in the browser.
    void openBloggerWebsite();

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
    void blogsDidChange() override;

private:
    QPBlogger* blogger() const;

    QWidget* m_emptyBlogsPlaceholderView;
    QLabel* m_emptyBlogsLabel;
    QPushButton* m_createBlogButton;
};
