#pragma once
// Writing export results to disk: whole files replaced atomically, and the error value that
// tells the user why a write failed.

#include "platform/Error.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Writes the bytes to the path through a temporary file renamed into place; nothing on
// success, else a file-system error naming the path.
std::optional<platform::Error> writeFileAtomically(const QString& path, const QByteArray& bytes);

// A file-system error (Cocoa domain, 512: could not write) with the reason and the path.
platform::Error fileWriteError(const QString& path, const QString& reason);
