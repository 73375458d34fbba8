/*
 * Builds the Tumblr post form on the shared HTML options base and turns its fields into a
 * QPTumblrEntry. entryWithContent reads the combo box and line edits that buildView creates, so
 * buildView has to run first.
 */
#include "publishing-ui/tumblr/QPTumblrOptionsViewController.h"

#include "publishing/tumblr/QPTumblrEntry.h"

#include "platform/Localization.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

QPTumblrOptionsViewController* QPTumblrOptionsViewController::tumblrOptionsViewController()
{
    return new QPTumblrOptionsViewController();
}

QString QPTumblrOptionsViewController::postStateTitleForEntryState(const QString& state)
{
    // menuTitle looks the state up in this table, so "queue" shows as Queue.
    return menuTitle(state, {{"published", "Published"}, {"draft", "Draft"}, {"queue", "Queue"}, {"private", "Private"}});
}

void QPTumblrOptionsViewController::buildView()
{
    addTitleField(articleTitle());
    m_statePopUpButton = addPopUp(platform::localized("State"), tumblr_post_states(), &postStateTitleForEntryState);
    m_tagsTextField = addTextField(commaSeparatedCaption(platform::localized("Tags")), QString());
    beginMoreOptions(platform::localized("More options"));
    m_customURLTextField = addTextField(platform::localized("Custom URL"), QString(), platform::localized("my-post-title"));
    endMoreOptions();
    finishLayout();
}

std::shared_ptr<QPPublishingEntry> QPTumblrOptionsViewController::entryWithContent(const QString& body)
{
    auto entry = serviceEntry<QPTumblrEntry>(body);
    if (!entry)
        return nullptr;
    // The state is always copied from the chosen menu item's data. Tags and slug are set only when
    // their fields hold text, so empty fields leave the entry's own values.
    entry->state = m_statePopUpButton->currentData().toString();
    if (!m_tagsTextField->text().isEmpty())
        entry->tags = m_tagsTextField->text();
    if (!m_customURLTextField->text().isEmpty())
        entry->slug = m_customURLTextField->text();
    return entry;
}
