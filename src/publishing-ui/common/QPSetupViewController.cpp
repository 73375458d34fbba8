#include "publishing-ui/common/QPSetupViewController.h"

#include "publishing-ui/common/BoundedScrolling.h"
#include "publishing-ui/common/PublishingFailureText.h"
#include "publishing-ui/common/PublishingTextStyles.h"
#include "publishing-ui/common/QuilloPublishingActivityView.h"
#include "publishing-ui/common/SetupErrorLine.h"
#include "publishing-ui/preferences/PublishingNotices.h"

#include "platform/Error.h"
#include "platform/Localization.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

QPSetupViewController::QPSetupViewController(int width, int height, const QString& primaryTitle, QWidget* parent)
    : QWidget(parent), m_descriptionLabel(new QLabel(this)), m_errorLabel(new QLabel),
      m_errorArea(new QScrollArea(this)), m_activityView(new QuilloPublishingActivityView(this)),
      m_cancelButton(new QPushButton(platform::localized("Cancel"), this))
{
    resize(width, height);
    PublishingTextStyles::prepareLinkLabel(m_descriptionLabel);
    m_descriptionLabel->setWordWrap(true);
    m_errorLabel->setWordWrap(true);
    // A long failure fills its line from the top down (fitErrorLine).
    m_errorLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The line reads as plain text on the view until there is more of it than shows.
    m_errorArea->setFrameShape(QFrame::NoFrame);
    m_errorArea->setWidgetResizable(true);
    m_errorArea->setWidget(m_errorLabel);
    m_errorArea->setFocusPolicy(Qt::NoFocus);
    m_errorArea->viewport()->setAutoFillBackground(false);
    m_errorLabel->setAutoFillBackground(false);
    m_errorLine = new SetupErrorLine(m_descriptionLabel, m_errorLabel, m_errorArea, this);
    m_activityView->setGeometry(30, height - 80, width - 60, 24);
    m_cancelButton->setGeometry(20, height - 44, 100, 28);
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancelAction(); });
    if (!primaryTitle.isEmpty()) {
        m_primaryButton = new QPushButton(primaryTitle, this);
        m_primaryButton->setGeometry(width - 120, height - 44, 100, 28);
        m_primaryButton->setDefault(true);
        m_primaryButton->setEnabled(false);
    } else {
        // With Cancel alone, Return (pressed in a sign-in page, say) must not end the sign-in.
        m_cancelButton->setAutoDefault(false);
    }
}

void QPSetupViewController::placeField(QLineEdit* field, const QString& caption, int captionY, int fieldY)
{
    auto* label = new QLabel(caption, field->parentWidget());
    label->setGeometry(30, captionY, width() - 60, 18);
    field->setGeometry(30, fieldY, width() - 60, 26);
}

void QPSetupViewController::placeButtonsAfter(QWidget* lastField)
{
    setTabOrder(lastField, m_cancelButton);
    if (m_primaryButton)
        setTabOrder(m_cancelButton, m_primaryButton);
}

void QPSetupViewController::placeMessageLines(int y, int height)
{
    m_descriptionLabel->setGeometry(30, y, width() - 60, height);
    m_errorArea->setGeometry(30, y, width() - 60, height);
}

void QPSetupViewController::fitErrorLine()
{
    // Every word of a failure shows. Its line may reach down over the activity strip, which is
    // empty while a failure shows; what still does not fit moves the strip and the buttons down,
    // and the view grows by as much (the sheet with it), up to a few lines more: the rest of a
    // failure that long (a server's whole page) scrolls, so the buttons stay on the screen.
    const QRect line = m_errorArea->geometry();
    const int bottom = std::max(line.bottom(), m_activityView->geometry().bottom()) + 1;
    QFont font = m_errorLabel->font();
    font.setPixelSize(12);  // the error text's size
    const int needed = m_errorLabel->heightForWidth(line.width());
    const int shown = BoundedScrolling::height(m_errorArea, needed, QFontMetrics(font).lineSpacing());
    const int extra = line.y() + shown - bottom;
    if (extra > 0) {
        const int below = m_activityView->y();
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child != m_errorArea && child != m_descriptionLabel && child->y() >= below)
                child->move(child->x(), child->y() + extra);
        }
        setFixedHeight(height() + extra);
        // The sheet around the view follows now, not at the next turn: nothing is shown cut.
        if (QWidget* sheet = window(); sheet != this && sheet->layout())
            sheet->layout()->activate();
    }
    const int areaHeight = bottom + std::max(extra, 0) - line.y();
    m_errorArea->setGeometry(line.x(), line.y(), line.width(), areaHeight);
    // Whether the line scrolls is known here: the scroll bar is set now, and the text is laid out
    // in the width that is left at once, not a turn later. A line that scrolls takes the keyboard
    // too, so that the arrow keys reach its end.
    const bool scrolls = needed > areaHeight;
    m_errorArea->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m_errorArea->setFocusPolicy(scrolls ? Qt::StrongFocus : Qt::NoFocus);
    m_errorArea->verticalScrollBar()->setValue(0);
}

void QPSetupViewController::setDescriptionText(const QString& html)
{
    m_descriptionLabel->setText(PublishingTextStyles::description(html));
}

bool QPSetupViewController::beginBusy(const QString& activityText)
{
    if (m_busy)
        return false;
    m_busy = true;
    // Trying again answers the failure shown: it goes, and the new attempt tells its own end.
    m_errorLine->hideError();
    m_activityView->setActivityText(activityText, true);
    return true;
}

void QPSetupViewController::endBusy()
{
    m_busy = false;
    m_activityView->clearActivityText();
}

void QPSetupViewController::showError(const platform::Error& error, const QString& linksHtml)
{
    m_errorLine->showError(PublishingFailureText::describe(error, error.localizedDescription()), linksHtml);
    fitErrorLine();
    // The message stays until it is dismissed or the user sets about the cause: editing a field.
    for (QLineEdit* field : findChildren<QLineEdit*>())
        connect(field, &QLineEdit::textEdited, m_errorLine, &SetupErrorLine::hideError, Qt::UniqueConnection);
}

void QPSetupViewController::signIn(const std::shared_ptr<QPPublishingService>& account, SignInCall call,
                                   std::function<void(bool success, const platform::Error& error)> settle)
{
    if (!beginBusy(platform::localized("Authenticating…")))
        return;
    m_primaryButton->setEnabled(false);
    QPointer<QPSetupViewController> self(this);
    call([self, account, settle](bool success, const platform::Error& error) {
        if (!self)
            return;
        self->endBusy();
        if (settle)
            settle(success, error);
        if (success)
            self->notifyDidFinishServiceSetup(account);
        else
            self->showError(error);
    });
}

void QPSetupViewController::signInWithFieldText(QLineEdit* field, const std::shared_ptr<QPPublishingService>& account,
                                               TextSignInCall call)
{
    connect(field, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_primaryButton->setEnabled(!text.isEmpty() && !isBusy()); });
    connect(m_primaryButton, &QPushButton::clicked, this, [this, field, account, call] {
        const QString text = field->text();
        signIn(
            account, [call, text](auto done) { call(text, std::move(done)); },
            [this, field](bool, const platform::Error&) { m_primaryButton->setEnabled(!field->text().isEmpty()); });
    });
}

void QPSetupViewController::completeSignIn(bool success, const platform::Error& error,
                                           const std::shared_ptr<QPPublishingService>& account,
                                           const QString& listingText, ListCall list)
{
    if (!success) {
        endBusy();
        if (error.code == -1001)
            cancelAction();
        else
            notifyDidFailServiceSetup(error);
        return;
    }
    m_activityView->setActivityText(listingText, true);
    QPointer<QPSetupViewController> self(this);
    list([self, account](bool listed, const platform::Error& listError) {
        if (!self)
            return;
        self->endBusy();
        if (listed)
            self->notifyDidFinishServiceSetup(account);
        else
            self->notifyDidFailServiceSetup(listError);
    });
}

void QPSetupViewController::cancelAction()
{
    PublishingNotices::postSetupCancelled();
}

void QPSetupViewController::notifyDidFinishServiceSetup(const std::shared_ptr<QPPublishingService>& service)
{
    m_finished = true;
    PublishingNotices::postService(QuilloPublishingDidFinishServiceSetupNotification, service);
}

void QPSetupViewController::notifyDidFailServiceSetup(const platform::Error& error)
{
    PublishingNotices::postSetupFailed(error);
}
