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
    m_titleLabel = addCaption(platform::localized("Title"));
    m_titleTextField = new QLineEdit(articleTitle());
    addControl(m_titleTextField);
    m_tagsLabel = addCaption(captionWithHint(platform::localized("Tags"), platform::localized(" (comma separated)")));
    m_tagsTextField = new QLineEdit();
    addControl(m_tagsTextField);
    finishLayout();
}

std::shared_ptr<QPPublishingEntry> QPEvernoteOptionsViewController::entryWithContent(const QString& body)
{
    if (!service())
        return nullptr;
    auto entry = std::dynamic_pointer_cast<QPEvernoteEntry>(service()->entryWithText(body, m_titleTextField->text()));
    if (!entry)
        return nullptr;
    if (!m_tagsTextField->text().isEmpty())
        entry->tags = evernote_tags_from_string(m_tagsTextField->text());
    return entry;
}
