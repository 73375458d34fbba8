#pragma once
// The pictures of a page that goes to another program through the clipboard (Copy HTML). A mail
// or office program that pastes the page cannot resolve a source written relative to the
// document, and may not be able to read the user's files at all, so each local picture is put
// into the page itself as a data address. Only what is a picture is ever read into the page:
// a source resolves against the document's folder (never the folder the program started in), the
// file must be a regular file within the picture cap, and its bytes must be a picture; anything
// else keeps the source the document wrote. The pictures of one page together stay within a
// budget; a picture beyond it is named by its absolute file address instead.

#include <QString>
#include <QUrl>

// All the pictures of one pasted page together, read into it at most.
inline constexpr qint64 maximumPastedPictureBytes = 50LL * 1024 * 1024;

// The page with its local pictures put into it. documentFolder is the document's folder (empty
// for a document without a file: relative sources then stay as they are).
QString pageWithPastablePictures(const QString& html, const QUrl& documentFolder,
                                 qint64 budget = maximumPastedPictureBytes);

// Whether the page names a picture at all (nothing to read otherwise).
bool pageNamesPictures(const QString& html);
