#pragma once
// An Evernote note to create: its title (trimmed of white space and line breaks), the rendered
// HTML body and the tags.

#include "publishing/QPPublishingService.h"

#include <QStringList>

#include <optional>

class EDAMNote;

class QPEvernoteEntry : public QPPublishingEntry {
public:
    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title.isNull() ? QString() : title.trimmed(); }
    QString text;
    std::optional<QStringList> tags;

    // The note: title, the body as an ENML document, the creation time (milliseconds since 1970,
    // whole seconds) and the tag names.
    std::shared_ptr<EDAMNote> edamNote() const;

private:
    QString m_title;
};

// Nothing for an empty string; else the pieces between commas, trimmed, without empty ones.
std::optional<QStringList> evernote_tags_from_string(const QString& string);
