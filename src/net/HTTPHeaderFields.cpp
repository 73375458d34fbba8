/*
 * Keeps header fields as an ordered list of name/value pairs that every lookup scans in order,
 * matching names without regard to case, so setValue and addValue keep at most one entry per name.
 * The initializer-list constructor goes through setValue: a repeated name keeps its first position
 * and takes the last value given, and a null value in the list leaves no field.
 */
#include "net/HTTPHeaderFields.h"

#include <QStringList>

namespace net {

HTTPHeaderFields::HTTPHeaderFields(std::initializer_list<Field> fields)
{
    for (const Field& f : fields)
        setValue(f.first, f.second);
}

bool HTTPHeaderFields::contains(const QString& name) const
{
    for (const Field& f : m_fields) {
        if (f.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString HTTPHeaderFields::value(const QString& name) const
{
    for (const Field& f : m_fields) {
        if (f.first.compare(name, Qt::CaseInsensitive) == 0)
            return f.second;
    }
    return {};
}

void HTTPHeaderFields::setValue(const QString& name, const QString& value)
{
    // A null value, which value() returns for an absent field, removes the field; an empty but
    // non-null string is stored as a value.
    if (value.isNull()) {
        remove(name);
        return;
    }
    for (Field& f : m_fields) {
        if (f.first.compare(name, Qt::CaseInsensitive) == 0) {
            f.second = value;
            return;
        }
    }
    m_fields.append({name, value});
}

void HTTPHeaderFields::addValue(const QString& name, const QString& value)
{
    for (Field& f : m_fields) {
        if (f.first.compare(name, Qt::CaseInsensitive) == 0) {
            // Joined the way repeated HTTP fields combine: adding "b" to a field holding "a" gives
            // "a, b".
            f.second += QStringLiteral(", ") + value;
            return;
        }
    }
    m_fields.append({name, value});
}

void HTTPHeaderFields::remove(const QString& name)
{
    m_fields.removeIf([&](const Field& f) { return f.first.compare(name, Qt::CaseInsensitive) == 0; });
}

bool HTTPHeaderFields::carriesCredentials(const QString& name)
{
    static const char* const names[] = {"Authorization", "Proxy-Authorization", "Cookie", "Set-Cookie",
                                        "X-Api-Key", "X-Auth-Token"};
    for (const char* n : names) {
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString HTTPHeaderFields::redactedDescription() const
{
    QStringList parts;
    for (const Field& f : m_fields)
        parts << f.first + QStringLiteral(": ") + (carriesCredentials(f.first) ? QStringLiteral("<redacted>") : f.second);
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

} // namespace net
