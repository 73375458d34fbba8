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
    m_titleLabel = addCaption(platform::localized("Title"));
    m_titleTextField = new QLineEdit(articleTitle());
    addControl(m_titleTextField);
    m_labelsLabel = addCaption(captionWithHint(platform::localized("Labels"), platform::localized(" (comma separated)")));
    m_labelsTextField = new QLineEdit();
    addControl(m_labelsTextField);
    finishLayout();
}

std::shared_ptr<QPPublishingEntry> QPBloggerOptionsViewController::entryWithContent(const QString& body)
{
    if (!service())
        return nullptr;
    auto entry = std::dynamic_pointer_cast<QPBloggerEntry>(service()->entryWithText(body, m_titleTextField->text()));
    if (!entry)
        return nullptr;
    if (!m_labelsTextField->text().isEmpty())
        entry->labels = blogger_labels_from_string(m_labelsTextField->text());
    return entry;
}
