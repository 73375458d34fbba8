/*
 * Builds the title field and one comma-separated list field under the kind's caption; listText
 * reads that field back.
 */
#include "publishing-ui/common/QPTitleAndListOptionsViewController.h"

#include "platform/Localization.h"

#include <QLineEdit>

QPTitleAndListOptionsViewController::QPTitleAndListOptionsViewController(const char* listCaption)
    : m_listCaption(listCaption)
{
}

void QPTitleAndListOptionsViewController::buildView()
{
    addTitleField(articleTitle());
    // The caption is translated only here, so its untranslated pointer must stay valid until the
    // view is built.
    m_listTextField = addTextField(m_listLabel, commaSeparatedCaption(platform::localized(m_listCaption)), QString());
    finishLayout();
}

QString QPTitleAndListOptionsViewController::listText() const
{
    return m_listTextField->text();
}
