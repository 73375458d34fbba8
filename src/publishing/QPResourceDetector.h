#pragma once
// Finds the local files that a Markdown text refers to, in inline links and images and in
// reference-style link definitions, so that they can be uploaded before a post and their links
// rewritten: one result per distinct file, with every range where the file is named.

#include "publishing/QPResourceResult.h"

#include <QList>
#include <QRegularExpressionMatch>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace platform {
class RegularFile;
}

class QPResourceDetector {
public:
    // Inline links and images: the opening up to "(" (groups: "[" or "![", the link text, "]",
    // "("), then the destination, then the rest up to ")" (groups: a title or the like, ")"). The
    // destination between them is read as the Markdown engine reads it: parentheses in it
    // balance, so "[x](a.png)[y](b.png)" names two files.
    static const QString InlineLinkStartPattern;
    static const QString InlineLinkEndPattern;
    // Reference definitions (not footnotes); group 4 is the destination.
    static const QString ReferenceDefinitionPattern;

    // Inline occurrences first, then definitions, each in text order; nothing when no local file
    // is named. The base URL is the document's file URL; a document never saved (an empty base)
    // has no local files, since a relative link then has nothing of the user's to stand on.
    static std::optional<QList<QPResourceResult>> detectLocalResources(const QString& text, const QUrl& baseURL);

    // Runs the pattern (case-insensitive, anchors matching at lines) over the whole text and
    // calls the block once per match, in text order.
    static void processRegex(const QString& pattern, const QString& content,
                             const std::function<void(const QRegularExpressionMatch&)>& block);

    // The destination resolved: a file URL for a local file, another URL otherwise, or an empty
    // URL when the destination's escapes do not decode or it cannot be read as a URL. A relative
    // path stands in the document's folder, never in the process's working folder (which the
    // document's author does not choose and the user does not see); without a base it names no
    // local file.
    static QUrl absoluteResourceURLForPath(const QString& path, const QUrl& baseURL);

    // Whether the file may go to an account with the document without the user naming it: a
    // picture (judged by its first bytes, not its name) in the document's folder or a folder
    // below it, reached through no hidden file or folder and no link that leads out of that tree.
    // Anything else the text links to is the user's to choose, file by file. The file is opened
    // and judged as isOpenPictureInDocumentFolder judges it.
    static bool isPictureInDocumentFolder(const QUrl& fileURL, const QUrl& baseURL);
    // The same judgement of a file already open by fileURL's path: the link's path is judged as
    // written, and then the opened file itself, where it really is (its descriptor tells) and by
    // its first bytes, whatever the path stands for by now. A caller that then reads that open
    // file sends exactly what was judged.
    static bool isOpenPictureInDocumentFolder(const platform::RegularFile& file, const QUrl& fileURL,
                                              const QUrl& baseURL);
};
