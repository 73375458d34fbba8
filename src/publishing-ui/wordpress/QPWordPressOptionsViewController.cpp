#include "publishing-ui/wordpress/QPWordPressOptionsViewController.h"

#include "publishing-ui/common/QPResourceUploads.h"
#include "publishing-ui/sheet/QuilloDocumentProxy.h"

#include "publishing/metaweblog/QPMetaWeblog.h"
#include "publishing/metaweblog/WordPressStrings.h"

#include "platform/Localization.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

QPWordPressOptionsViewController* QPWordPressOptionsViewController::wordPressOptionsViewController()
{
    return new QPWordPressOptionsViewController();
}

QString QPWordPressOptionsViewController::postStatusTitle(const QString& status)
{
    static const std::pair<const char*, const char*> titles[] = {
        {"publish", "Published"}, {"draft", "Draft"}, {"pending", "Pending"}, {"private", "Private"}};
    for (const auto& [value, title] : titles) {
        if (status == QLatin1String(value))
            return platform::localized(title);
    }
    return {};
}

QString QPWordPressOptionsViewController::markdownText() const
{
    return quilloDocumentProxy() ? quilloDocumentProxy()->text() : QString();
}

void QPWordPressOptionsViewController::buildView()
{
    const auto* wordpress = dynamic_cast<const QPMetaWeblog*>(service().get());
    const QString hint = platform::localized(" (comma separated)");
    const QString title = quilloDocumentProxy() ? quilloDocumentProxy()->title() : QString();
    m_titleTextField = addTextField(platform::localized("Title"), title.isNull() ? QString(QLatin1String("")) : title);
    addCaption(platform::localized("Status"));
    m_statusPopUpButton = new QComboBox();
    for (const QString& status : wordpress_post_statuses())
        m_statusPopUpButton->addItem(postStatusTitle(status), status);
    m_statusPopUpButton->setCurrentIndex(0);
    addControl(m_statusPopUpButton, 26);
    m_categoriesLabel = addCaption(captionWithHint(platform::localized("Categories"), hint));
    m_categoriesTextField = new QLineEdit();
    addControl(m_categoriesTextField);

    QPointer<QPWordPressOptionsViewController> self(this);
    m_uploads = new QPResourceUploads(
        quilloDocumentProxy(), service(),
        [](const QVariant& result) {
            return result.canConvert<QPMetaWeblogFileEntry>() ? result.value<QPMetaWeblogFileEntry>().url : QString();
        },
        [self](const std::optional<QString>& text) {
            if (self && self->delegate())
                self->delegate()->publishingOptionsViewControllerShouldDisplayActivity(self, text, text.has_value());
        },
        this);
    if (QWidget* resources = m_uploads->makeResourcesView(this, viewWidth - 2 * margin)) {
        addSpace(6);
        resources->move(margin, currentY());
        addSpace(resources->height() + 16);
    }

    beginMoreOptions(platform::localized("More options"));
    m_customURLTextField = addTextField(platform::localized("Custom URL"), QString(), platform::localized("my-post-title"));
    m_tagsTextField = addTextField(captionWithHint(platform::localized("Tags"), hint), QString());
    // Sites on the hosted service take no custom fields.
    if (!wordpress || wordpress->hasCustomFieldsSupport())
        m_customFieldsTextField = addTextField(
            captionWithHint(platform::localized("Custom fields"), platform::localized(" (name=value, comma separated)")),
            QString(), platform::localized("name=value"));
    endMoreOptions();
    finishLayout();
}

std::shared_ptr<QPPublishingEntry> QPWordPressOptionsViewController::entryWithContent(const QString& body)
{
    if (!service())
        return nullptr;
    auto entry = std::dynamic_pointer_cast<QPMetaWeblogEntry>(service()->entryWithText(body, m_titleTextField->text()));
    if (!entry)
        return nullptr;
    entry->status = m_statusPopUpButton->currentData().toString();
    if (!m_categoriesTextField->text().isEmpty())
        entry->categories = wordpress_tags_from_string(m_categoriesTextField->text());
    if (!m_customURLTextField->text().isEmpty())
        entry->slug = m_customURLTextField->text();
    if (!m_tagsTextField->text().isEmpty())
        entry->tags = wordpress_tags_from_string(m_tagsTextField->text());
    if (m_customFieldsTextField && !m_customFieldsTextField->text().isEmpty())
        entry->customFields = wordpress_custom_fields_from_string(m_customFieldsTextField->text());
    return entry;
}
