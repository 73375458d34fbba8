#pragma once
// How the editor's list marker formats ("{disc}", "{decimal}.") map to RTF list levels: the
// level's number format (\levelnfc) and its level text (\leveltext).

#include <QString>

namespace RTFListMarkers {

// The RTF number format of a marker format: 0 decimal, 1 upper roman, 2 lower roman, 3 upper
// letter, 4 lower letter, 22 decimal with a leading zero, 23 bullet.
int numberFormatForMarkerFormat(const QString& markerFormat);
// The level text of a marker format at a level: the characters before and after the number,
// with the level's number as the placeholder character (its index), led by the count.
QString levelTextForMarkerFormat(const QString& markerFormat, int level);
// The marker format back from a level's number format and level text (led by its count, as
// read); a plain bullet when the text says nothing usable.
QString markerFormatForLevel(int numberFormat, const QString& levelText, int level);

} // namespace RTFListMarkers
