#pragma once
// Prepares a rendered page for a converter that reads the pictures itself (LibreOffice for Word
// output): each local picture the page names is read here, under the same rules as every other
// picture a document names, and copied beside the page; a picture that may not be read (a
// device, a pipe, a file over the cap, a missing file) becomes its alternative text, so the
// converter never opens a path the document chose.

#include <QString>
#include <QUrl>

// The page with its local pictures copied into folder/pictures and referenced there. Relative
// sources resolve against documentFolder (none: they count as missing). Remote and inline (data)
// pictures are left as they are.
QString pageWithLocalPictureCopies(const QString& html, const QUrl& documentFolder, const QString& folder);
