#pragma once
// A note that belongs to a reference mark: its label ("1") and its own rich text. It stands,
// under the text's footnote attribute, on the characters of the mark; writers of formats that
// have notes write a note there, and the mark's characters stand for its number.

#include "editor/text/AttributedString.h"

#include <QMetaType>
#include <QString>

struct TextFootnote {
    QString label;
    AttributedString text;

    friend bool operator==(const TextFootnote& a, const TextFootnote& b) { return a.label == b.label && a.text == b.text; }
};

Q_DECLARE_METATYPE(TextFootnote)
