#pragma once
// Character references of HTML text: "&amp;", "&#8220;", "&#x2014;" and the named set.

#include <QString>
#include <QStringView>

#include <optional>

// The character a name stands for ("amp" → '&'), or nothing for an unknown name.
std::optional<char32_t> namedCharacterReference(QStringView name);
// The text with every known reference replaced; unknown ones stay as written.
QString decodeCharacterReferences(QStringView text);
