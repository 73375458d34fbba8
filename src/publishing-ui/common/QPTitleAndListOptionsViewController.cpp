#include "publishing-ui/common/QPTitleAndListOptionsViewController.h"

#include "platform/Localization.h"

#include <QLineEdit>

QPTitleAndListOptionsViewController::QPTitleAndListOptionsViewController(const char* listCaption)
    : m_listCaption(listCaption)
{
}

void QPTitleAndListOptionsViewController::buildView()
{
    m_titleTextField = addTextField(m_titleLabel, platform::localized("Title"), articleTitle());
    m_listTextField = addTextField(m_listLabel, commaSeparatedCaption(platform::localized(m_listCaption)), QString());
    finishLayout();
}

QString QPTitleAndListOptionsViewController::titleText() const
{
    return m_titleTextField->text();
}

QString QPTitleAndListOptionsViewController::listText() const
{
    return m_listTextField->text();
}
