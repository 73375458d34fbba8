#pragma once
// Writes rich text as a stand-alone HTML page: one paragraph element per paragraph with its
// alignment and indents, character styles as elements and inline styles, links, and pictures
// embedded as data URLs so the page needs no other files.

#include "editor/text/AttributedString.h"

#include <QByteArray>
#include <QString>

struct TextAttachment;

QByteArray HTMLFromAttributedString(const AttributedString& text, const QString& title = {});

// A picture as a data URL ("data:image/png;base64,..."), so that a page holds it.
QString pictureDataURL(const TextAttachment& attachment);
