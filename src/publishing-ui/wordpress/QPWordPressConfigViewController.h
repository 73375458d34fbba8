#pragma once
// The account view of a WordPress (MetaWeblog) account: the user name, the blog to post to (shown
// as host and path), a button that opens it, and sign-out.

#include "publishing-ui/common/QPBlogChoiceConfigViewController.h"

class QPMetaWeblog;
class QPMetaWeblogBlog;

class QPWordPressConfigViewController : public QPBlogChoiceConfigViewController {
    Q_OBJECT
public:
    explicit QPWordPressConfigViewController(const std::shared_ptr<QPPublishingService>& service,
                                             QWidget* parent = nullptr);

    // Host and path of the blog's address; the host alone for a blog at the root of its site.
    static QString displayNameForBlogURL(const QUrl& url);
    static bool isWordPressAuthenticationError(const platform::Error& error);

    QPushButton* openBlogButton() const { return m_openBlogButton; }
    void openSelectedBlog();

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
    QPMetaWeblog* wordpress() const;

    QPushButton* m_openBlogButton;
};
