#pragma once
// The last step of the publish sheet: on success an Open button for the post and Close; on
// failure the error with Retry (only while the account still exists) and Close. A post that went
// out without some of its local pictures says so, and names them.

#include "publishing/QPPublishingService.h"

#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPixmap;
class QPushButton;
class QuilloPublishResultViewController;

class QuilloPublishResultViewControllerDelegate {
public:
    virtual ~QuilloPublishResultViewControllerDelegate() = default;
    virtual void publishResultViewControllerShouldRetryPublishingEntry(QuilloPublishResultViewController* controller,
                                                                      const std::shared_ptr<QPPublishingEntry>& entry) = 0;
    virtual void publishResultViewControllerShouldClose(QuilloPublishResultViewController* controller) = 0;
    virtual void publishResultViewControllerShouldChangeHeightTo(QuilloPublishResultViewController* controller,
                                                                int height, std::function<void()> completion) = 0;
};

class QuilloPublishResultViewController : public QWidget {
    Q_OBJECT
public:
    // Names the application that would open an address, or nothing.
    using ApplicationNameResolver = std::function<std::optional<QString>(const QUrl&)>;

    static QuilloPublishResultViewController* quilloPublishResultViewController();
    explicit QuilloPublishResultViewController(QWidget* parent = nullptr);

    void setDelegate(QuilloPublishResultViewControllerDelegate* delegate) { m_delegate = delegate; }
    bool published() const { return m_published; }
    void setPublished(bool published) { m_published = published; }
    platform::Error publishingError() const { return m_publishingError; }
    void setPublishingError(const platform::Error& error) { m_publishingError = error; }
    std::shared_ptr<QPPublishingEntry> articleEntry() const { return m_articleEntry; }
    void setArticleEntry(const std::shared_ptr<QPPublishingEntry>& entry) { m_articleEntry = entry; }
    std::shared_ptr<QPPublishingService> service() const { return m_service; }
    void setService(const std::shared_ptr<QPPublishingService>& service) { m_service = service; }
    // The local pictures and files the post links to that were not uploaded.
    QStringList localFilesLeftOut() const { return m_localFilesLeftOut; }
    void setLocalFilesLeftOut(const QStringList& names) { m_localFilesLeftOut = names; }

    // Builds the success or failure panel from the fields set above.
    void loadView();

    QWidget* successView() const { return m_successView; }
    QLabel* successLabel() const { return m_successLabel; }
    // The post's address, shown under the success line.
    QLabel* addressLabel() const { return m_addressLabel; }
    // The names of the files left out, when there are any.
    QLabel* missingFilesLabel() const { return m_missingFilesLabel; }
    QPushButton* openBlogButton() const { return m_openBlogButton; }
    QPushButton* successCloseButton() const { return m_successCloseButton; }
    QWidget* failureView() const { return m_failureView; }
    QLabel* failureLabel() const { return m_failureLabel; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QPushButton* retryButton() const { return m_retryButton; }
    QPushButton* failureCloseButton() const { return m_failureCloseButton; }

    // The underlying error's description when there is one, else the error's own, else "".
    QString errorDescription() const;
    static std::optional<QString> applicationNameForURL(const QUrl& url);
    // Tests name the handling application themselves; an empty resolver restores the desktop's.
    static void setApplicationNameResolver(ApplicationNameResolver resolver);

    void openBlogAction();
    void retryAction();
    void closeAction();

private:
    void setupUserInterfaceForSuccessfulPublishing();
    void setupUserInterfaceForFailedPublishing();
    // A result view of the height, filling the controller, with its picture at the left.
    QWidget* addResultView(int height, const QPixmap& picture, int pictureY);
    // Shows the finished result view and asks the sheet to make room for it.
    void showResultView(QWidget* view, int height);

    QuilloPublishResultViewControllerDelegate* m_delegate = nullptr;
    bool m_published = false;
    bool m_loaded = false;
    platform::Error m_publishingError;
    std::shared_ptr<QPPublishingEntry> m_articleEntry;
    std::shared_ptr<QPPublishingService> m_service;
    QStringList m_localFilesLeftOut;

    QWidget* m_successView = nullptr;
    QLabel* m_successLabel = nullptr;
    QLabel* m_addressLabel = nullptr;
    QLabel* m_missingFilesLabel = nullptr;
    QPushButton* m_openBlogButton = nullptr;
    QPushButton* m_successCloseButton = nullptr;
    QWidget* m_failureView = nullptr;
    QLabel* m_failureLabel = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_retryButton = nullptr;
    QPushButton* m_failureCloseButton = nullptr;
};
