/*
 * Evernote's title-and-list options, with the list captioned Tags. entryWithContent turns the
 * typed list into the entry's tags through evernote_tags_from_string.
 */
#include "publishing-ui/evernote/QPEvernoteOptionsViewController.h"

#include "publishing/evernote/QPEvernoteEntry.h"

QPEvernoteOptionsViewController::QPEvernoteOptionsViewController() : QPTitleAndListOptionsViewController("Tags")
{
}

QPEvernoteOptionsViewController* QPEvernoteOptionsViewController::evernoteOptionsViewController()
{
    return new QPEvernoteOptionsViewController();
}

std::shared_ptr<QPPublishingEntry> QPEvernoteOptionsViewController::entryWithContent(const QString& body)
{
    return entryWithList(body, &QPEvernoteEntry::tags, &evernote_tags_from_string);
}
