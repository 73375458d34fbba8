#pragma once
// Base64 text for data (the standard alphabet with "=" padding), as mail and web forms carry it.

#include <QByteArray>
#include <QString>

namespace QMDataBase64 {

// Decodes the text, skipping every character outside the alphabet wherever it stands (line
// breaks, spaces, "="). A last group of three characters gives two bytes, of two one byte, of
// one nothing. A text that is not all ASCII decodes to empty data.
QByteArray dataFromBase64String(const QString& text);

// The Base64 text of the bytes in lines of 64 characters separated by "\r\n", with no line
// break after the last line.
QString base64EncodedString(const QByteArray& data);

} // namespace QMDataBase64
