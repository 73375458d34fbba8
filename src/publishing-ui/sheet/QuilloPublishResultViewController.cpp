/*
 * Shows the publish result as one of two panels, built once by loadView from the fields set
 * beforehand. The success panel has a picture, a message, the post's address, an optional line
 * naming the local files left out, and Close and Open buttons. The failure panel has the error
 * text, Retry and Close. Each panel resizes the controller to its own height and asks the delegate
 * to resize the sheet. The buttons hand retry and close back to the delegate.
 */
#include "publishing-ui/sheet/QuilloPublishResultViewController.h"

#include "publishing-ui/common/PublishingTextStyles.h"

#include "publishing-ui/common/DesktopBrowser.h"
#include "publishing-ui/common/PublishingFailureText.h"
#include "publishing-ui/common/QPServiceKind.h"

#include "publishing/QPKeyring.h"

#include "app/feedback/QuilloFeedbackController.h"
#include "app/shell/WebPageOpener.h"
#include "platform/Localization.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace {

constexpr int viewWidth = 560;
constexpr int successHeight = 150;
// With the line that names the files left out.
constexpr int partialSuccessHeight = 180;
constexpr int failureHeight = 190;
// The buttons keep clear of the texts above them: the address line ends at 64, the error text at 104.
constexpr int successButtonsY = 88;
constexpr int failureButtonsY = 122;

// One function-local static shared by every instance. setApplicationNameResolver replaces it, and
// an empty std::function tests false, so applicationNameForURL then falls back to the desktop's
// default handler for the URL's scheme.
QuilloPublishResultViewController::ApplicationNameResolver& resolverOverride()
{
    static QuilloPublishResultViewController::ApplicationNameResolver resolver;
    return resolver;
}

QPushButton* makeButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    PublishingTextStyles::setBoldFont(button, 14);
    return button;
}

} // namespace

QuilloPublishResultViewController* QuilloPublishResultViewController::quilloPublishResultViewController()
{
    return new QuilloPublishResultViewController();
}

QuilloPublishResultViewController::QuilloPublishResultViewController(QWidget* parent) : QWidget(parent)
{
    // Starts at the failure size until loadView runs; addResultView then resizes the controller to
    // whichever panel it builds.
    resize(viewWidth, failureHeight);
}

void QuilloPublishResultViewController::setApplicationNameResolver(ApplicationNameResolver resolver)
{
    resolverOverride() = std::move(resolver);
}

std::optional<QString> QuilloPublishResultViewController::applicationNameForURL(const QUrl& url)
{
    if (resolverOverride())
        return resolverOverride()(url);
    return DesktopBrowser::defaultApplicationNameForScheme(url.scheme());
}

void QuilloPublishResultViewController::loadView()
{
    // A second call does nothing, so changing published, the error or the files after the first
    // load never rebuilds or doubles the panel.
    if (m_loaded)
        return;
    m_loaded = true;
    if (m_published)
        setupUserInterfaceForSuccessfulPublishing();
    else
        setupUserInterfaceForFailedPublishing();
}

QString QuilloPublishResultViewController::errorDescription() const
{
    // A keyring failure is told in the service's own words, which name the keyring.
    if (QPKeyring::isKeyringError(m_publishingError))
        return m_publishingError.localizedDescription();
    // A server's HTTP failure reads as a sentence, not as the status check that caught it.
    if (const auto failure = PublishingFailureText::httpFailure(m_publishingError))
        return PublishingFailureText::sentence(*failure);
    // The underlying error wins only when it is valid and has text; otherwise the top error's own
    // description is used, and an invalid top error gives an empty string.
    const platform::Error underlying = m_publishingError.underlyingError();
    if (underlying.isValid() && !underlying.localizedDescription().isEmpty())
        return underlying.localizedDescription();
    if (m_publishingError.isValid())
        return m_publishingError.localizedDescription();
    return QString();
}

void QuilloPublishResultViewController::setupUserInterfaceForSuccessfulPublishing()
{
    // A post whose local pictures stayed behind shows them broken: that is no plain success.
    const bool partial = !m_localFilesLeftOut.isEmpty();
    const int height = partial ? partialSuccessHeight : successHeight;
    // When files were left out, the buttons drop by the extra height: 88 + (180 − 150) = 118,
    // below the missing-files line that spans 70 to 110.
    const int buttonsY = partial ? successButtonsY + (partialSuccessHeight - successHeight) : successButtonsY;
    m_successView = addResultView(height,
                                  partial ? style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(40, 40)
                                          : QPServiceKind::publishingImage(QStringLiteral("QPPublishSuccess")),
                                  24);
    m_successLabel = new QLabel(partial ? platform::localized("Article posted, but without some of its local pictures.")
                                        : platform::localized("Article posted successfully."),
                                m_successView);
    // Text starts at x 76, right of the 40-pixel picture at x 20, and is 560 − 96 = 464 wide,
    // leaving a 20-pixel right margin.
    m_successLabel->setGeometry(76, 18, viewWidth - 96, 24);
    // Where the post is, as an address the user can read and copy.
    const QUrl postURL = m_service ? m_service->blogURLForEntry(m_articleEntry) : QUrl();
    m_addressLabel = new QLabel(m_successView);
    m_addressLabel->setTextFormat(Qt::PlainText);
    m_addressLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_addressLabel->setText(postURL.toDisplayString());
    m_addressLabel->setToolTip(postURL.toDisplayString());
    m_addressLabel->setGeometry(76, 44, viewWidth - 96, 20);
    if (partial) {
        m_missingFilesLabel = new QLabel(m_successView);
        m_missingFilesLabel->setTextFormat(Qt::PlainText);
        m_missingFilesLabel->setWordWrap(true);
        m_missingFilesLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_missingFilesLabel->setText(platform::localized("Not uploaded, so missing from the post: %1")
                                         .arg(m_localFilesLeftOut.join(QStringLiteral(", "))));
        m_missingFilesLabel->setToolTip(m_localFilesLeftOut.join(QLatin1Char('\n')));
        m_missingFilesLabel->setGeometry(76, 70, viewWidth - 96, 40);
    }

    m_successCloseButton = makeButton(platform::localized("Close"), m_successView);
    m_successCloseButton->setGeometry(20, buttonsY, 110, 30);

    std::optional<QString> applicationName;
    // The button title names the handling application only when there is a service and the
    // resolver finds a name; otherwise it reads plain "Open".
    if (m_service)
        applicationName = applicationNameForURL(m_service->blogURLForEntry(m_articleEntry));
    // The localized string carries a literal "%@" placeholder, which is replaced as text rather
    // than through QString::arg.
    m_openBlogButton = makeButton(applicationName ? platform::localized("Open in %@").replace(QLatin1String("%@"), *applicationName)
                                                  : platform::localized("Open"),
                                  m_successView);
    m_openBlogButton->adjustSize();
    // adjustSize fits the button to its title first. It is then right-aligned 9 pixels from the
    // controller's right edge, using the width addResultView set.
    m_openBlogButton->setGeometry(width() - m_openBlogButton->width() - 9, buttonsY, m_openBlogButton->width(), 30);

    connect(m_openBlogButton, &QPushButton::clicked, this, [this] { openBlogAction(); });
    connect(m_successCloseButton, &QPushButton::clicked, this, [this] { closeAction(); });
    showResultView(m_successView, height);
}

void QuilloPublishResultViewController::setupUserInterfaceForFailedPublishing()
{
    m_failureView = addResultView(failureHeight, QPServiceKind::publishingImage(QStringLiteral("QPPublishFailure")), 20);
    m_failureLabel = new QLabel(platform::localized("Quillo encountered a problem while posting the article."),
                                m_failureView);
    m_failureLabel->setGeometry(76, 20, viewWidth - 96, 24);
    // Server-made text is shown as it is, never read as markup.
    m_errorLabel = new QLabel(m_failureView);
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setText(errorDescription());
    if (const auto failure = PublishingFailureText::httpFailure(m_publishingError))
        m_errorLabel->setToolTip(failure->details);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_errorLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_errorLabel->setGeometry(76, 48, viewWidth - 96, 56);

    m_retryButton = makeButton(platform::localized("Retry"), m_failureView);
    m_retryButton->setGeometry(viewWidth - 130, failureButtonsY, 110, 30);
    // Retry stays disabled when there is no service to publish to again.
    m_retryButton->setEnabled(m_service != nullptr);
    m_failureCloseButton = makeButton(platform::localized("Close"), m_failureView);
    m_failureCloseButton->setGeometry(20, failureButtonsY, 110, 30);

    connect(m_retryButton, &QPushButton::clicked, this, [this] { retryAction(); });
    connect(m_failureCloseButton, &QPushButton::clicked, this, [this] { closeAction(); });
    showResultView(m_failureView, failureHeight);
}

QWidget* QuilloPublishResultViewController::addResultView(int height, const QPixmap& picture, int pictureY)
{
    auto* view = new QWidget(this);
    view->setGeometry(0, 0, viewWidth, height);
    // The controller takes the panel's size so the panel fills it and the delegate's height
    // matches.
    resize(view->size());
    auto* image = new QLabel(view);
    image->setPixmap(picture);
    image->setScaledContents(true);
    image->setGeometry(20, pictureY, 40, 40);
    return view;
}

void QuilloPublishResultViewController::showResultView(QWidget* view, int height)
{
    view->show();
    if (m_delegate)
        m_delegate->publishResultViewControllerShouldChangeHeightTo(this, height, {});
}

void QuilloPublishResultViewController::openBlogAction()
{
    const QUrl url = m_service ? m_service->blogURLForEntry(m_articleEntry) : QUrl();
    // A successful open ends the step through closeAction. An invalid address or a failed open
    // instead disables the button and swaps the success line for an error, leaving the sheet open.
    if (url.isValid() && WebPageOpener::shared().openURL(url)) {
        closeAction();
        return;
    }
    m_openBlogButton->setEnabled(false);
    m_successLabel->setText(platform::localized("Unable to open the article."));
}

void QuilloPublishResultViewController::retryAction()
{
    // Disabling Retry stops further clicks from asking the delegate to publish the same entry
    // again.
    if (m_retryButton)
        m_retryButton->setEnabled(false);
    if (m_delegate)
        m_delegate->publishResultViewControllerShouldRetryPublishingEntry(this, m_articleEntry);
}

void QuilloPublishResultViewController::closeAction()
{
    // The goal event is recorded before the delegate is told. Both Close buttons and a successful
    // Open pass through here.
    QuilloFeedbackController::sharedFeedbackController().registerGoalEvent(this);
    if (m_delegate)
        m_delegate->publishResultViewControllerShouldClose(this);
}
