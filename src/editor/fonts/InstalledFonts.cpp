/*
 * Matches a name against the installed families by prefix, so a name that begins a longer family's
 * name counts as installed.
 */
#include "editor/fonts/InstalledFonts.h"

#include <QFontDatabase>
#include <QStringList>

#include <algorithm>

bool isInstalledFontName(const QString& name)
{
    if (name.isEmpty())
        return false;
    const QStringList families = QFontDatabase::families();
    return std::any_of(families.begin(), families.end(), [&name](const QString& f) { return f.startsWith(name); });
}
