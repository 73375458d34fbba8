#pragma once
// Makes the engine's HTML page into the page LibreOffice imports as the user sees it: notes in
// the form its HTML import turns into footnotes, and pictures beside the document embedded as
// data URLs, so that they travel inside the converted file and never point into a temporary
// folder. Pictures that cannot be read leave their alternative text.

#include <QString>
#include <QUrl>

namespace LibreOfficePage {

// The page for LibreOffice; relative pictures resolve against the document's folder.
QString prepared(const QString& html, const QUrl& documentFolder);

} // namespace LibreOfficePage
