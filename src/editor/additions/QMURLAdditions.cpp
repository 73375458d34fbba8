/*
 * Decides whether one local file URL lies inside a folder, by comparing cleaned paths.
 */
#include "editor/additions/QMURLAdditions.h"

#include <QDir>
#include <QFileInfo>

namespace QMURLAdditions {

bool enclosesURL(const QUrl& folder, const QUrl& other)
{
    if (!folder.isLocalFile() || !other.isLocalFile())
        return false;
    const QString folderPath = QDir::cleanPath(folder.toLocalFile());
    // A folder that does not exist as a directory encloses nothing, not even itself.
    if (folderPath.isEmpty() || !QFileInfo(folderPath).isDir())
        return false;
    const QString otherPath = QDir::cleanPath(other.toLocalFile());
    if (otherPath == folderPath)
        return true;
    // The root folder already ends in the separator.
    const QString prefix = folderPath.endsWith(QLatin1Char('/')) ? folderPath : folderPath + QLatin1Char('/');
    // The trailing separator stops a sibling such as x/ab from matching x/a by prefix.
    return otherPath.startsWith(prefix);
}

} // namespace QMURLAdditions
