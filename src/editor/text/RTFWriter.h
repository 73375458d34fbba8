#pragma once
// A small RTF writer for the clipboard: the characters of attributed text with their fonts
// (family, size, bold, italic), background colours, underline and paragraph alignment and
// indents. Non-ASCII characters are written as \uN escapes with a "?" fallback.

#include "editor/text/AttributedString.h"

#include <QByteArray>

QByteArray RTFFromAttributedString(const AttributedString& text, platform::Range range);
