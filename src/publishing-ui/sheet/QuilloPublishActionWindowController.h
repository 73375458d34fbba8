#pragma once
// The publish sheet: sends the current Markdown document to one configured account. It sequences
// up to three steps (choose the account when there are several, confirm the post options, see the
// result) under a row of breadcrumbs, resizes itself to each step, runs the publish call, and
// removes an account whose credentials the service refused. A WordPress account that asks for its
// password is asked here, signed in with it, and publishes; any other failure keeps the account
// and offers Retry.

#include "publishing-ui/sheet/QPPublishingOptionsDelegate.h"
#include "publishing-ui/sheet/QuilloBlogSelectionViewController.h"
#include "publishing-ui/sheet/QuilloPublishResultViewController.h"

#include "publishing/QuilloPublishingController.h"

#include <QDialog>
#include <QInputDialog>
#include <QPointer>

#include <memory>

class QuilloBreadcrumbsView;
class QuilloDocumentProxy;
class QuilloPublishingActivityView;
class QPMetaWeblog;
class QVariantAnimation;

class QuilloPublishActionWindowController : public QDialog,
                                            public QuilloBlogSelectionViewControllerDelegate,
                                            public QPPublishingOptionsDelegate,
                                            public QuilloPublishResultViewControllerDelegate {
    Q_OBJECT
public:
    using ServiceList = QuilloPublishingController::ServiceList;

    static inline const QString BlogSelectionBreadcrumb = QStringLiteral("QPBlogSelectionBreadcrumb");
    static inline const QString PostOptionsBreadcrumb = QStringLiteral("QPPostOptionsBreadcrumb");
    static inline const QString PublishResultBreadcrumb = QStringLiteral("QPPublishResultBreadcrumb");

    explicit QuilloPublishActionWindowController(QWidget* documentWindow = nullptr);
    ~QuilloPublishActionWindowController() override;

    // The application's registry (not owned); keeps its usable accounts as the sheet's list.
    void setPublishingController(QuilloPublishingController* controller);
    QuilloPublishingController* publishingController() const { return m_publishingController; }
    // Only the accounts whose configuration is valid, in registry order.
    void setServices(const ServiceList& services);
    const ServiceList& services() const { return m_services; }
    void setDocumentTitle(const QString& title) { m_documentTitle = title; }
    void setDocumentText(const QString& text) { m_documentText = text; }
    void setQuilloDocumentProxy(const std::shared_ptr<QuilloDocumentProxy>& proxy) { m_proxy = proxy; }

    // Builds the sheet's content and its first step (once), then shows it as a sheet on the
    // document window.
    void presentModalWindowController();
    void windowDidLoad();
    // Every end of the sheet comes here: its buttons and Esc alike.
    void done(int result) override;

    std::shared_ptr<QPPublishingService> selectedService() const { return m_selectedService; }
    QWidget* detailViewController() const { return m_detailViewController; }
    QWidget* detailView() const { return m_detailView; }
    QuilloBreadcrumbsView* breadcrumbsView() const { return m_breadcrumbsView; }
    QuilloPublishingActivityView* activityView() const { return m_activityView; }
    // The password prompt on show, if any.
    QInputDialog* passwordPrompt() const { return m_passwordPrompt; }

    qsizetype positionOfBreadcrumb(const QString& identifier) const;
    bool isAuthenticationError(const platform::Error& error) const;
    void publishEntry(const std::shared_ptr<QPPublishingEntry>& entry);
    void resizeWindowToAccommodateDetailsViewHeight(int height, std::function<void()> completion);
    // Ends the sheet the way Esc does.
    void closeWindow();

    // QuilloBlogSelectionViewControllerDelegate
    void blogSelectionViewControllerDidSelectService(QuilloBlogSelectionViewController* controller,
                                                     const std::shared_ptr<QPPublishingService>& service) override;
    void blogSelectionViewControllerDidCancel(QuilloBlogSelectionViewController* controller) override;
    // QPPublishingOptionsDelegate
    void publishingOptionsViewControllerShouldPublishEntry(QPPublishingOptionsViewController* controller,
                                                          const std::shared_ptr<QPPublishingEntry>& entry) override;
    void publishingOptionsViewControllerDidCancel(QPPublishingOptionsViewController* controller) override;
    void publishingOptionsViewControllerShouldChangeHeightTo(QPPublishingOptionsViewController* controller, int height,
                                                            std::function<void()> completion) override;
    void publishingOptionsViewControllerShouldDisplayActivity(QPPublishingOptionsViewController* controller,
                                                             const std::optional<QString>& text,
                                                             bool progress) override;
    // QuilloPublishResultViewControllerDelegate
    void publishResultViewControllerShouldRetryPublishingEntry(QuilloPublishResultViewController* controller,
                                                              const std::shared_ptr<QPPublishingEntry>& entry) override;
    void publishResultViewControllerShouldClose(QuilloPublishResultViewController* controller) override;
    void publishResultViewControllerShouldChangeHeightTo(QuilloPublishResultViewController* controller, int height,
                                                        std::function<void()> completion) override;

signals:
    // The sheet has ended; its owner orders it out and drops it.
    void sheetDidEnd();

private:
    void setupBreadcrumbs();
    void presentFirstStep();
    void presentEmptyStateView();
    void presentBlogSelectionViewController();
    void presentOptionsViewControllerForSelectedService();
    void presentResultViewController(bool published, const std::shared_ptr<QPPublishingEntry>& entry,
                                     const platform::Error& error);
    void presentDetailViewController(QWidget* controller);
    void askForPassword(const std::shared_ptr<QPMetaWeblog>& account, const std::shared_ptr<QPPublishingEntry>& entry,
                        const platform::Error& error);
    void highlightBreadcrumb(const QString& identifier);
    void updateBreadcrumb(const QString& identifier, const QString& title);

    QuilloPublishingController* m_publishingController = nullptr;
    ServiceList m_services;
    std::shared_ptr<QPPublishingService> m_selectedService;
    QString m_documentTitle;
    QString m_documentText;
    std::shared_ptr<QuilloDocumentProxy> m_proxy;
    // The local files the post went out without, for the result to name.
    QStringList m_localFilesLeftOut;
    bool m_windowLoaded = false;
    bool m_ended = false;

    QuilloBreadcrumbsView* m_breadcrumbsView = nullptr;
    QWidget* m_detailView = nullptr;
    QuilloPublishingActivityView* m_activityView = nullptr;
    QPointer<QWidget> m_detailViewController;
    // The options view waiting for the document's local files to be found.
    QPointer<QWidget> m_pendingOptions;
    QPointer<QVariantAnimation> m_resizeAnimation;
    QPointer<QInputDialog> m_passwordPrompt;
};
