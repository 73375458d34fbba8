#pragma once
// The application bundle: the resources that ship beside the program (templates, CSS, the font
// table, images, string tables) and the application's identity. Tests can point it elsewhere.

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace platform {

class Bundle {
public:
    static Bundle& main();

    // The folder that holds the resources. By default: $QUILLO_RESOURCES, else resources/ beside
    // the program, else ../share/quillo/resources from the program's folder.
    QString resourcePath() const;
    void setResourcePath(const QString& path);

    // The file's path, or the empty string when the bundle has no such resource.
    QString pathForResource(const QString& name, const QString& extension, const QString& subdirectory = {}) const;
    QUrl urlForResource(const QString& name, const QString& extension, const QString& subdirectory = {}) const;
    // The file's bytes; empty (and *found false) when missing.
    QByteArray dataForResource(const QString& name, const QString& extension, const QString& subdirectory = {},
                               bool* found = nullptr) const;

    static QString bundleIdentifier();     // "org.quillo.Quillo"
    static QString shortVersionString();   // the running version, e.g. "2.5"
    static QString applicationName();      // "Quillo"

private:
    Bundle() = default;
    QString defaultResourcePath() const;
    mutable QString m_path;
};

} // namespace platform
