#pragma once
// The clipboard and drag-and-drop types the editor reads and writes, as MIME types, and how a
// QMimeData's content maps to them. File names and URLs both travel as "text/uri-list": a list
// of local files only is the file-names type, anything else the URL type.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

class QMimeData;

inline const QString PasteboardTypeRTF = QStringLiteral("text/rtf");
inline const QString PasteboardTypeHTML = QStringLiteral("text/html");
inline const QString PasteboardTypeString = QStringLiteral("text/plain");
inline const QString PasteboardTypeURL = QStringLiteral("text/x-moz-url");
inline const QString PasteboardTypeFileNames = QStringLiteral("text/uri-list");
inline const QString PasteboardTypeGenericData = QStringLiteral("application/octet-stream");

namespace Pasteboard {

// The editor's types present in the data, in the order given.
QStringList availableTypes(const QMimeData* data, const QStringList& wanted);
bool hasType(const QMimeData* data, const QString& type);
// The HTML markup, or empty.
QString html(const QMimeData* data);
// The plain string (RTF and HTML fall back to it), the URLs of the URL type with the name of the
// first when the data carries one, and the local file paths of the file-names type.
QString string(const QMimeData* data);
QList<QUrl> urls(const QMimeData* data);
QString urlName(const QMimeData* data);
QStringList fileNames(const QMimeData* data);

} // namespace Pasteboard
