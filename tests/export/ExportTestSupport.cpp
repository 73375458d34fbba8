/*
 * Writes solid-colour PNG pictures for the picture tests and checks whether the Markdown engine
 * produces LaTeX in this build.
 */
#include "ExportTestSupport.h"

#include "engine/markdown.hpp"

#include <QImage>

namespace exporttest {

bool writePicture(const QString& path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    return image.save(path, "PNG");
}

bool engineWritesLaTeX()
{
    // A non-empty result from converting a one-line document with these arguments is taken to mean
    // that the engine writes LaTeX.
    return !markdown::convert_markdown_text("Hello\n", 0x20872, 3).empty();
}

} // namespace exporttest
