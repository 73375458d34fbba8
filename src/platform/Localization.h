#pragma once
// The one lookup for every text shown to the user: the English text is the key into the
// bundle's string table for the user's language; a missing entry shows the English text.

#include <QString>

namespace platform {

QString localized(const QString& english);
inline QString localized(const char* english) { return localized(QString::fromUtf8(english)); }

// Forgets the loaded table, so that the next lookup reads the bundle again (tests, language changes).
void resetLocalizationTable(const QString& languageOverride = {});

} // namespace platform
