/*
 * Rewrites each picture tag of the page. Sources with an http, https or data scheme are left as
 * they are. Others are resolved against the document folder, read through
 * platform::readPictureFile if they are local files, and written under folder/pictures. A picture
 * that fails at any step becomes its alternative text.
 */
#include "export/LocalPictureCopies.h"

#include "export/PictureTags.h"
#include "platform/PictureFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

bool isLeftAlone(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("data");
}

} // namespace

QString pageWithLocalPictureCopies(const QString& html, const QUrl& documentFolder, const QString& folder)
{
    qsizetype copied = 0;
    return replacePictureTags(html, [&](const PictureTag& tag) {
        QUrl source(tag.source);
        if (!source.isEmpty() && isLeftAlone(source))
            return tag.element;
        // With no document folder a relative source is no local file, so nothing is read and the
        // tag falls to its alternative text.
        if (source.isRelative() && !documentFolder.isEmpty())
            source = documentFolder.resolved(source);
        std::optional<QByteArray> bytes;
        if (source.isLocalFile())
            bytes = platform::readPictureFile(source.toLocalFile());
        const QString suffix = QFileInfo(source.path()).suffix();
        // The counter rises for every picture handled here, read or not; a third one named
        // a/photo.png becomes pictures/3.png, and one without a suffix pictures/3.
        const QString name = QStringLiteral("pictures/%1%2").arg(++copied).arg(suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
        QFile file(QDir(folder).filePath(name));
        if (bytes && QDir(folder).mkpath(QStringLiteral("pictures")) && file.open(QIODevice::WriteOnly) &&
            file.write(*bytes) == bytes->size())
            return tag.withSource(name);
        return tag.alternativeText();
    });
}
