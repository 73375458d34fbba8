/*
 * Holds small helpers for the publishing services: percent-decoding that rejects malformed escapes
 * and non-UTF-8 bytes, splitting typed lists and query strings, reading values from JSON replies
 * and error payloads, picking a MIME type from an extension, and sending a sign-in request.
 * dictionary_from_query_string() decodes both halves of each pair with percent_unescaped_string().
 * mime_type_for_file_path() checks that the file exists and then defers to
 * mime_type_for_file_name().
 */
#include "publishing/QPPublishingKit.h"

#include "net/QNHTTPRequestOperation.h"
#include "platform/Localization.h"
#include "platform/StoredNumber.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QStringDecoder>

namespace {

// The value of one hex digit in either case, or -1 for any other character, which the caller
// treats as a malformed escape.
int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

std::optional<QString> percent_unescaped_string(const QString& string)
{
    // Only a null input gives nothing; an empty non-null string decodes to an empty string.
    if (string.isNull())
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(string.size());
    // The start of the plain run not yet copied. Runs are copied as UTF-8 and escapes as raw
    // bytes, so escaped multi-byte sequences rebuild their character.
    qsizetype plainStart = 0;
    for (qsizetype i = 0; i < string.size(); ++i) {
        if (string.at(i) != QLatin1Char('%'))
            continue;
        // An escape needs two characters after "%": for "ab%4" (size 4), at i = 2 the test 2 + 2
        // >= 4 holds, so the whole string is rejected.
        if (i + 2 >= string.size())
            return std::nullopt;
        const int high = hexValue(string.at(i + 1));
        const int low = hexValue(string.at(i + 2));
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += string.mid(plainStart, i - plainStart).toUtf8();
        // For "%2F": high 2 and low 15 give the byte 0x2F, a "/".
        bytes += char((high << 4) | low);
        // Skips the two hex digits; the loop's ++i then moves past the escape, and plainStart
        // points just after it.
        i += 2;
        plainStart = i + 1;
    }
    bytes += string.mid(plainStart).toUtf8();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    // Escapes that form no valid UTF-8, such as a lone "%FF", reject the whole string.
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

std::optional<QStringList> comma_separated_items(const QString& string)
{
    // Null and empty text give nothing, but a text of only commas and spaces gives an empty list.
    if (string.isEmpty())
        return std::nullopt;
    QStringList tags;
    for (const QString& piece : string.split(QLatin1Char(','))) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            tags.append(trimmed);
    }
    return tags;
}

qint64 reply_json_integer(const platform::Error& error, const QString& object, const QString& member)
{
    const QString reply = error.userInfo.value(platform::LocalizedRecoverySuggestionKey).toString();
    if (reply.isEmpty())
        return 0;
    const QJsonDocument document = QJsonDocument::fromJson(reply.toUtf8());
    if (!document.isObject())
        return 0;
    // A missing object or member, or a value that storedInteger does not take as an integer, gives
    // 0.
    return platform::storedInteger(document.object().value(object).toObject().value(member).toVariant()).value_or(0);
}

QString reply_text(const QVariantMap& reply, const QString& key)
{
    const QVariant v = reply.value(key);
    // A JSON null arrives as a Nullptr-typed variant and reads as empty, like a missing key.
    if (!v.isValid() || v.metaType().id() == QMetaType::Nullptr)
        return {};
    return v.toString();
}

QMap<QString, QString> dictionary_from_query_string(const QString& query)
{
    QMap<QString, QString> result;
    for (const QString& piece : query.split(QLatin1Char('&'))) {
        const QStringList parts = piece.split(QLatin1Char('='));
        // Drops an empty piece and one with no "=", and "a=b=c" too, since it splits into three
        // parts.
        if (parts.size() != 2)
            continue;
        const auto key = percent_unescaped_string(parts.at(0));
        const auto value = percent_unescaped_string(parts.at(1));
        if (!key || !value)
            continue;
        // insert replaces an earlier value, so "a=1&a=2" yields a=2.
        result.insert(*key, *value);
    }
    return result;
}

QString mime_type_for_file_path(const QString& path)
{
    // The existence check happens only here; the name variant never touches the file system.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return {};
    return mime_type_for_file_name(path);
}

QString mime_type_for_file_name(const QString& name)
{
    if (name.isEmpty())
        return {};
    static const QString fallback = QStringLiteral("application/octet-stream");
    const QString suffix = QFileInfo(name).suffix();
    // A name without an extension, such as "README", gets the generic binary type.
    if (suffix.isEmpty())
        return fallback;
    // The extension only: nothing is looked at on disk.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    // An extension the database does not know gives its default type, which is reported as the
    // same fallback.
    if (!type.isValid() || type.isDefault() || type.name().isEmpty())
        return fallback;
    return type.name();
}

void send_sign_in_request(const std::optional<net::URLRequest>& request, std::function<void(const QByteArray&)> success,
                          std::function<void(const platform::Error&)> failure)
{
    // Without a request, failure runs at once, before this function returns, and nothing is sent.
    if (!request) {
        failure(platform::Error::withDescription(platform::URLErrorDomain, -1000,
                                                 platform::localized("The sign-in address is not valid.")));
        return;
    }
    auto operation = std::make_shared<QNHTTPRequestOperation>(*request);
    // success receives the reply body converted to bytes, and failure the operation's error
    // unchanged.
    operation->setCompletionBlockWithSuccess(
        [success](const std::shared_ptr<QNHTTPRequestOperation>&, const QVariant& body) { success(body.toByteArray()); },
        [failure](const std::shared_ptr<QNHTTPRequestOperation>&, const platform::Error& error) { failure(error); });
    operation->start();
}
