#pragma once
// The base64 codec of the networking base: the XML-RPC writer and reader and the OAuth signer
// call the string and data wrappers; the byte functions are the codec itself.

#include <QByteArray>
#include <QString>

// The encoded characters (their count is the array's size). With separateLines, a carriage return
// and a line feed follow every 64 characters except at the end.
QByteArray base64_encode_bytes(const char* bytes, qsizetype length, bool separateLines);
// The decoded bytes; every byte outside the alphabet is skipped. A negative length means: up to
// the first NUL.
QByteArray base64_decode_bytes(const char* characters, qsizetype length);

// The line-broken encoding of the data.
QString base64_string_from_data(const QByteArray& data);
// The decoded bytes of the text; empty when the text holds any character outside ASCII.
QByteArray data_from_base64_string(const QString& text);
