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

class QPResourceDetector {
public:
    // Inline links and images; group 5 is the destination.
    static const QString InlineLinkPattern;
    // Reference definitions (not footnotes); group 4 is the destination.
    static const QString ReferenceDefinitionPattern;

    // Inline occurrences first, then definitions, each in text order; nothing when no local file
    // is named. The base URL is the document's file URL (empty for an unsaved document).
    static std::optional<QList<QPResourceResult>> detectLocalResources(const QString& text, const QUrl& baseURL);

    // Runs the pattern (case-insensitive, anchors matching at lines) over the whole text and
    // calls the block once per match, in text order.
    static void processRegex(const QString& pattern, const QString& content,
                             const std::function<void(const QRegularExpressionMatch&)>& block);

    // The destination resolved: a file URL for a local file, another URL otherwise, or an empty
    // URL when the destination's escapes do not decode or it cannot be read as a URL.
    static QUrl absoluteResourceURLForPath(const QString& path, const QUrl& baseURL);
};
