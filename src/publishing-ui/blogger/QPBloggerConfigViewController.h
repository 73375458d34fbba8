#pragma once
// The account view of a Blogger account: the Google user's name, the blog to post to (shown by
// its host), sign-out, and in place of the pop-up a note with a link to Blogger when the user has
// no blog yet.

#include "publishing-ui/common/QPServiceBlogChoiceConfigViewController.h"

#include "publishing/blogger/QPBlogger.h"

class QPBloggerConfigViewController : public QPServiceBlogChoiceConfigViewController<QPBlogger, QPBloggerBlog> {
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
    void blogsDidChange() override;

private:
    QWidget* m_emptyBlogsPlaceholderView;
    QLabel* m_emptyBlogsLabel;
    QPushButton* m_createBlogButton;
};
