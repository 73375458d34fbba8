#include "publishing-ui/medium/QPMediumOptionsViewController.h"

#include "publishing-ui/common/QPResourceUploads.h"
#include "publishing-ui/sheet/QuilloDocumentProxy.h"

#include "publishing/medium/QPMediumEntry.h"

#include "platform/Localization.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

QPMediumOptionsViewController* QPMediumOptionsViewController::mediumOptionsViewController()
{
    return new QPMediumOptionsViewController();
}

QString QPMediumOptionsViewController::publishStatusTitleForEntryState(const QString& status)
{
    static const std::pair<const char*, const char*> titles[] = {
        {"public", "Public"}, {"draft", "Draft"}, {"unlisted", "Unlisted"}};
    for (const auto& [value, title] : titles) {
        if (status == QLatin1String(value))
            return platform::localized(title);
    }
    return {};
}

QString QPMediumOptionsViewController::markdownText() const
{
    return quilloDocumentProxy() ? quilloDocumentProxy()->text() : QString();
}

void QPMediumOptionsViewController::buildView()
{
    const QString title = quilloDocumentProxy() ? quilloDocumentProxy()->title() : QString();
    m_titleTextField = addTextField(platform::localized("Title"), title.isNull() ? QString(QLatin1String("")) : title);
    addCaption(platform::localized("Publish status"));
    m_publishStatusPopUpButton = new QComboBox();
    for (const QString& status : medium_publish_statuses())
        m_publishStatusPopUpButton->addItem(publishStatusTitleForEntryState(status), status);
    m_publishStatusPopUpButton->setCurrentIndex(0);
    addControl(m_publishStatusPopUpButton, 26);

    QPointer<QPMediumOptionsViewController> self(this);
    m_uploads = new QPResourceUploads(
        quilloDocumentProxy(), service(),
        [](const QVariant& result) { return result.metaType().id() == QMetaType::QString ? result.toString() : QString(); },
        [self](const std::optional<QString>& text) {
            if (self && self->delegate())
                self->delegate()->publishingOptionsViewControllerShouldDisplayActivity(self, text, text.has_value());
        },
        this);
    if (QWidget* resources = m_uploads->makeResourcesView(this, viewWidth - 2 * margin)) {
        resources->move(margin, currentY() + 6);
        addSpace(6 + resources->height() + 16);
    }
    m_tagsTextField =
        addTextField(captionWithHint(platform::localized("Tags"), platform::localized(" (comma separated)")), QString());
    finishLayout();
}

std::shared_ptr<QPPublishingEntry> QPMediumOptionsViewController::entryWithContent(const QString& body)
{
    if (!service())
        return nullptr;
    auto entry = std::dynamic_pointer_cast<QPMediumEntry>(service()->entryWithText(body, m_titleTextField->text()));
    if (!entry)
        return nullptr;
    entry->publishStatus = m_publishStatusPopUpButton->currentData().toString();
    // Split at every comma as typed: blanks and empty items stay.
    if (!m_tagsTextField->text().isEmpty())
        entry->tags = m_tagsTextField->text().split(QLatin1Char(','));
    return entry;
}
