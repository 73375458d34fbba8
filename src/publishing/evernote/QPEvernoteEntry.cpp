/*
 * Turns an entry into an EDAM note and splits a comma-separated tag string.
 */
#include "publishing/evernote/QPEvernoteEntry.h"

#include "publishing/QPPublishingKit.h"

#include "evernote/EDAMNoteTypes.h"
#include "evernote/QPENMLTidy.h"

#include <QDateTime>

std::shared_ptr<EDAMNote> QPEvernoteEntry::edamNote() const
{
    auto note = std::make_shared<EDAMNote>();
    if (!m_title.isNull())
        note->setTitle(m_title);
    // A null body is converted as an empty string, so the note always carries an ENML document.
    note->setContent(QPENMLTidy::convertHTMLBodyToENMLDocument(text.isNull() ? QString(QLatin1String("")) : text));
    // The current time is in whole seconds, times 1000: 1700000000 s gives 1700000000000.
    note->setCreated(qint64(QDateTime::currentSecsSinceEpoch()) * 1000);
    if (tags)
        note->setTagNames(*tags);
    return note;
}

std::optional<QStringList> evernote_tags_from_string(const QString& string)
{
    return comma_separated_items(string);
}
