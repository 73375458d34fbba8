#pragma once
// The account view of the services whose posts go to one of several blogs or notebooks (WordPress,
// Blogger, Tumblr, Evernote): who is signed in, a pop-up to choose where posts go, sign-out, and a
// refresh of the list from the service each time the view is shown. A refresh that the service
// refuses for lost access reports the account's credentials as invalid; a keyring that cannot be
// read is said in the activity strip, and the account stays; other failures leave the stored list.

#include "publishing-ui/preferences/QuilloPublishingConfigViewController.h"

#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;

class QPBlogChoiceConfigViewController : public QuilloPublishingConfigViewController {
    Q_OBJECT
public:
    explicit QPBlogChoiceConfigViewController(const std::shared_ptr<QPPublishingService>& service,
                                              QWidget* parent = nullptr);

    void prepareForPresentation() override;

    QLabel* signedInAsLabel() const { return m_signedInAsLabel; }
    QLabel* blogsPopUpLabel() const { return m_blogsPopUpLabel; }
    QComboBox* blogsPopUpButton() const { return m_blogsPopUpButton; }
    QPushButton* signOutButton() const { return m_signOutButton; }
    QStringList blogsDisplayNames() const { return m_blogsDisplayNames; }
    QString selectedBlogDisplayName() const { return m_selectedBlogDisplayName; }

    // The pop-up's choice, as if the user picked the entry.
    void blogSelectedDidChange(const QString& displayName);
    void signOutAction();
    // Reads the list and the selection from the service again.
    void updateBlogsNames();
    void updateSelectedBlogDisplayName();
    void updateSignInAsLabel();
    void refreshFromService();

protected:
    // What the kind shows and does.
    virtual QStringList serviceBlogsDisplayNames() const = 0;
    virtual QString serviceSelectedBlogDisplayName() const = 0;
    virtual void selectServiceBlogWithDisplayName(const QString& displayName) = 0;
    virtual QString signedInName() const = 0;
    virtual QString popUpCaption() const;
    virtual QString noBlogsPlaceholder() const;
    virtual QString refreshActivityText() const = 0;
    virtual void refreshService(std::function<void(bool, const platform::Error&)> completion) = 0;
    virtual bool isAuthenticationError(const platform::Error& error) const = 0;
    virtual void signOutService() = 0;
    // Called after the list changed; the Blogger view shows its placeholder from here.
    virtual void blogsDidChange() {}

    // Kinds add their own controls under the pop-up from here.
    int controlsBottom() const;

private:
    void reloadPopUp();

    QLabel* m_signedInAsLabel;
    QLabel* m_blogsPopUpLabel;
    QComboBox* m_blogsPopUpButton;
    QPushButton* m_signOutButton;
    QStringList m_blogsDisplayNames;
    QString m_selectedBlogDisplayName;
};
