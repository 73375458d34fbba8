#pragma once
// The <img> tags of a rendered page, read one way for every export that hands a page to another
// program and decides, picture by picture, what that program may see.

#include <QString>

#include <functional>

struct PictureTag {
    // The tag as the page has it.
    QString element;
    // The src and alt attributes (quoted either way or bare), character references decoded;
    // null when the tag has none.
    QString source;
    QString alternative;

    // The tag with the source in place of its own (or added), every other attribute kept.
    QString withSource(const QString& newSource) const;
    // The alternative text, written as page text.
    QString alternativeText() const { return alternative.toHtmlEscaped(); }
};

// The page with every <img> tag replaced by what `replace` makes of it.
QString replacePictureTags(const QString& html, const std::function<QString(const PictureTag&)>& replace);
