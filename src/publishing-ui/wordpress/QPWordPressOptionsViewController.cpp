/*
 * Builds the WordPress post form on the shared HTML options base and turns it into a
 * QPMetaWeblogEntry. The form depends on the service: the custom-fields field is added only when
 * the service is not a QPMetaWeblog or reports support for custom fields. An uploads list turns
 * each upload result into a link through QPMetaWeblogFileEntry. entryWithContent reads the widgets
 * that buildView made, so buildView must come first.
 */
#include "publishing-ui/wordpress/QPWordPressOptionsViewController.h"

#include "publishing-ui/common/QPResourceUploads.h"

#include "publishing/metaweblog/QPMetaWeblog.h"
#include "publishing/metaweblog/WordPressStrings.h"

#include "platform/Localization.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

QPWordPressOptionsViewController* QPWordPressOptionsViewController::wordPressOptionsViewController()
{
    return new QPWordPressOptionsViewController();
}

QString QPWordPressOptionsViewController::postStatusTitle(const QString& status)
{
    return menuTitle(status, {{"publish", "Published"}, {"draft", "Draft"}, {"pending", "Pending"}, {"private", "Private"}});
}

void QPWordPressOptionsViewController::buildView()
{
    // dynamic_cast gives null when the service is of another kind, and the custom-fields test
    // below then treats the site as supporting them.
    const auto* wordpress = dynamic_cast<const QPMetaWeblog*>(service().get());
    addTitleField(documentTitle());
    m_statusPopUpButton = addPopUp(platform::localized("Status"), wordpress_post_statuses(), &postStatusTitle);
    m_categoriesTextField = addTextField(m_categoriesLabel, commaSeparatedCaption(platform::localized("Categories")), QString());
    m_uploads = addResourceUploads([](const QVariant& result) {
        // An upload result that does not convert to QPMetaWeblogFileEntry yields an empty URL.
        return result.canConvert<QPMetaWeblogFileEntry>() ? result.value<QPMetaWeblogFileEntry>().url : QString();
    });

    beginMoreOptions(platform::localized("More options"));
    m_customURLTextField = addTextField(platform::localized("Custom URL"), QString(), platform::localized("my-post-title"));
    m_tagsTextField = addTextField(commaSeparatedCaption(platform::localized("Tags")), QString());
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
    auto entry = serviceEntry<QPMetaWeblogEntry>(body);
    if (!entry)
        return nullptr;
    // The status always comes from the menu. Categories and tags are split from comma-separated
    // text by wordpress_tags_from_string, and each optional field is set only when its text is
    // non-empty.
    entry->status = m_statusPopUpButton->currentData().toString();
    if (!m_categoriesTextField->text().isEmpty())
        entry->categories = wordpress_tags_from_string(m_categoriesTextField->text());
    if (!m_customURLTextField->text().isEmpty())
        entry->slug = m_customURLTextField->text();
    if (!m_tagsTextField->text().isEmpty())
        entry->tags = wordpress_tags_from_string(m_tagsTextField->text());
    // m_customFieldsTextField stays null when buildView skipped it, hence the null test before it
    // is read.
    if (m_customFieldsTextField && !m_customFieldsTextField->text().isEmpty())
        entry->customFields = wordpress_custom_fields_from_string(m_customFieldsTextField->text());
    return entry;
}
