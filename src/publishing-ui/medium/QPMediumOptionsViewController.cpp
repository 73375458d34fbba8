/*
 * Builds Medium's post options in order: title, publish-status menu, resource uploads and tags. It
 * reads them back into a Medium entry.
 */
#include "publishing-ui/medium/QPMediumOptionsViewController.h"

#include "publishing-ui/common/QPResourceUploads.h"

#include "publishing/medium/QPMediumEntry.h"

#include "platform/Localization.h"

#include <QComboBox>
#include <QLineEdit>

QPMediumOptionsViewController* QPMediumOptionsViewController::mediumOptionsViewController()
{
    return new QPMediumOptionsViewController();
}

QString QPMediumOptionsViewController::publishStatusTitleForEntryState(const QString& status)
{
    return menuTitle(status, {{"public", "Public"}, {"draft", "Draft"}, {"unlisted", "Unlisted"}});
}

void QPMediumOptionsViewController::buildView()
{
    addTitleField(documentTitle());
    m_publishStatusPopUpButton =
        addPopUp(platform::localized("Publish status"), medium_publish_statuses(), &publishStatusTitleForEntryState);
    // An upload result counts as an address only when it is a string; any other result gives an
    // empty string.
    m_uploads = addResourceUploads(
        [](const QVariant& result) { return result.metaType().id() == QMetaType::QString ? result.toString() : QString(); });
    m_tagsTextField = addTextField(commaSeparatedCaption(platform::localized("Tags")), QString());
    finishLayout();
}

std::shared_ptr<QPPublishingEntry> QPMediumOptionsViewController::entryWithContent(const QString& body)
{
    auto entry = serviceEntry<QPMediumEntry>(body);
    // When the base class makes no entry, none of the options are read.
    if (!entry)
        return nullptr;
    // The status is the chosen item's data, not its shown title.
    entry->publishStatus = m_publishStatusPopUpButton->currentData().toString();
    // Split at every comma as typed: blanks and empty items stay.
    if (!m_tagsTextField->text().isEmpty())
        entry->tags = m_tagsTextField->text().split(QLatin1Char(','));
    return entry;
}
