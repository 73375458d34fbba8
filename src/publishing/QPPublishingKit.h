#pragma once
// Small helpers of the publishing kit: percent-unescaping, comma-separated lists as typed, a number
// from a failed request's JSON reply, URL query strings as dictionaries, the MIME type of a local
// file, and the request of a sign-in step.

#include "net/URLRequest.h"
#include "platform/Error.h"

#include <QMap>
#include <QVariantMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The string with every percent escape decoded as UTF-8; nothing when an escape is malformed or
// the bytes are not UTF-8. A "+" stays a "+".
std::optional<QString> percent_unescaped_string(const QString& string);

// The items of a comma-separated list as typed in a field, trimmed, empty ones dropped; nothing
// for an empty text.
std::optional<QStringList> comma_separated_items(const QString& string);

// The integer at object.member of the JSON reply that a failed request's error carries (the HTTP
// layer keeps the reply body as the recovery suggestion); 0 without a reply, for a reply that is
// not a JSON object, or where the member is missing.
qint64 reply_json_integer(const platform::Error& error, const QString& object, const QString& member);

// The text under the key of a decoded JSON reply; a missing key or a JSON null reads as empty.
QString reply_text(const QVariantMap& reply, const QString& key);

// The pairs of a query string ("a=1&b=2"): pieces split at "&", each split at "="; a piece that
// does not give exactly two parts, or whose parts do not decode, is dropped; a later key wins.
QMap<QString, QString> dictionary_from_query_string(const QString& query);

// The MIME type of the file's extension, "application/octet-stream" when it has none; a null
// string when no file exists at the path.
QString mime_type_for_file_path(const QString& path);
// The same by the name's extension alone, for a file already open (whose name may stand for
// something else by now).
QString mime_type_for_file_name(const QString& name);

// Sends the signed request of a sign-in step: the reply's body goes to success and a failure to
// failure, both on the main thread. A request that could not be signed fails at once with "The
// sign-in address is not valid.".
void send_sign_in_request(const std::optional<net::URLRequest>& request, std::function<void(const QByteArray&)> success,
                          std::function<void(const platform::Error&)> failure);
