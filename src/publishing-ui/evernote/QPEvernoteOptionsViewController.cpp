#include "publishing-ui/evernote/QPEvernoteOptionsViewController.h"

#include "publishing/evernote/QPEvernoteEntry.h"

#include "platform/Localization.h"

#include <QLabel>
#include <QLineEdit>

QPEvernoteOptionsViewController* QPEvernoteOptionsViewController::evernoteOptionsViewController()
{
    return new QPEvernoteOptionsViewController();
}

void QPEvernoteOptionsViewController::buildView()
{
    m_titleTextField = addTextField(m_titleLabel, platform::localized("Title"), articleTitle());
    m_tagsTextField = addTextField(m_tagsLabel, commaSeparatedCaption(platform::localized("Tags")), QString());
    finishLayout();
}

std::shared_ptr<QPPublishingEntry> QPEvernoteOptionsViewController::entryWithContent(const QString& body)
{
    auto entry = serviceEntry<QPEvernoteEntry>(body, m_titleTextField->text());
    if (entry && !m_tagsTextField->text().isEmpty())
        entry->tags = evernote_tags_from_string(m_tagsTextField->text());
    return entry;
}
