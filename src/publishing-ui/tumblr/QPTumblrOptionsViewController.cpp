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
    static const std::pair<const char*, const char*> titles[] = {
        {"published", "Published"}, {"draft", "Draft"}, {"queue", "Queue"}, {"private", "Private"}};
    for (const auto& [value, title] : titles) {
        if (state == QLatin1String(value))
            return platform::localized(title);
    }
    return {};
}

void QPTumblrOptionsViewController::buildView()
{
    m_titleTextField = addTextField(platform::localized("Title"), articleTitle());
    addCaption(platform::localized("State"));
    m_statePopUpButton = new QComboBox();
    for (const QString& state : tumblr_post_states())
        m_statePopUpButton->addItem(postStateTitleForEntryState(state), state);
    m_statePopUpButton->setCurrentIndex(0);
    addControl(m_statePopUpButton, 26);
    m_tagsTextField =
        addTextField(captionWithHint(platform::localized("Tags"), platform::localized(" (comma separated)")), QString());
    beginMoreOptions(platform::localized("More options"));
    m_customURLTextField = addTextField(platform::localized("Custom URL"), QString(), platform::localized("my-post-title"));
    endMoreOptions();
    finishLayout();
}

std::shared_ptr<QPPublishingEntry> QPTumblrOptionsViewController::entryWithContent(const QString& body)
{
    if (!service())
        return nullptr;
    auto entry = std::dynamic_pointer_cast<QPTumblrEntry>(service()->entryWithText(body, m_titleTextField->text()));
    if (!entry)
        return nullptr;
    entry->state = m_statePopUpButton->currentData().toString();
    if (!m_tagsTextField->text().isEmpty())
        entry->tags = m_tagsTextField->text();
    if (!m_customURLTextField->text().isEmpty())
        entry->slug = m_customURLTextField->text();
    return entry;
}
