#pragma once
// Pictures shown in the text: where each stands in a paragraph and how large it is drawn, and
// their decoded images, kept for the pictures drawn most recently.

#include "editor/text/AttributedString.h"
#include "editor/text/TextAttachment.h"

#include <QImage>
#include <QSizeF>

#include <vector>

struct InlinePicture {
    qsizetype index = 0;  // within the paragraph
    QSizeF size;          // as drawn
    TextAttachment attachment;
};

// The character a picture's placeholder is laid out as: it has no ink and no width of its own,
// so the width it is given is the picture's. It keeps the picture with its neighbours.
inline constexpr char16_t inlinePictureLayoutCharacter = 0x2060;

// The pictures among the characters of a range that Qt can draw: one pixel a unit at zoom 1,
// narrowed to the width available and never taller than a few screens.
std::vector<InlinePicture> inlinePicturesInRange(const AttributedString& text, platform::Range range, double zoom,
                                                 double availableWidth);

class InlinePictureImages {
public:
    // The picture decoded at the size in device pixels; a null image when it cannot be read.
    QImage image(const TextAttachment& attachment, QSize devicePixels);

private:
    struct Entry {
        QByteArray contents;  // held, so that its address names these bytes while the entry lives
        QSize size;
        QImage image;
    };
    std::vector<Entry> m_entries;  // the most recently used last
};
