#include "publishing-ui/blogger/QPBloggerOptionsViewController.h"

#include "publishing/blogger/QPBloggerEntry.h"

#include "platform/Localization.h"

#include <QLabel>
#include <QLineEdit>

QPBloggerOptionsViewController* QPBloggerOptionsViewController::bloggerOptionsViewController()
{
    return new QPBloggerOptionsViewController();
}

void QPBloggerOptionsViewController::buildView()
{
    m_titleTextField = addTextField(m_titleLabel, platform::localized("Title"), articleTitle());
    m_labelsTextField = addTextField(m_labelsLabel, commaSeparatedCaption(platform::localized("Labels")), QString());
    finishLayout();
}

std::shared_ptr<QPPublishingEntry> QPBloggerOptionsViewController::entryWithContent(const QString& body)
{
    auto entry = serviceEntry<QPBloggerEntry>(body, m_titleTextField->text());
    if (entry && !m_labelsTextField->text().isEmpty())
        entry->labels = blogger_labels_from_string(m_labelsTextField->text());
    return entry;
}
