#pragma once
// The account view of a WordPress (MetaWeblog) account: the user name, the blog to post to (shown
// as host and path), a button that opens it, and sign-out.

#include "publishing-ui/common/QPServiceBlogChoiceConfigViewController.h"

#include "publishing/metaweblog/QPMetaWeblog.h"

class QPWordPressConfigViewController
    : public QPServiceBlogChoiceConfigViewController<QPMetaWeblog, QPMetaWeblogBlog> {
    Q_OBJECT
public:
    explicit QPWordPressConfigViewController(const std::shared_ptr<QPPublishingService>& service,
                                             QWidget* parent = nullptr);

    // Host (and a port other than the scheme's) and path of the blog's address; the host alone for a
    // blog at the root of its site.
    static QString displayNameForBlogURL(const QUrl& url);
    static bool isWordPressAuthenticationError(const platform::Error& error);

    QPushButton* openBlogButton() const { return m_openBlogButton; }
    void openSelectedBlog();

private:
    QPushButton* m_openBlogButton;
};
