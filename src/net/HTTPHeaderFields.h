#pragma once
// HTTP header fields: names compared without regard to case, kept in the order they were first set.

#include <QList>
#include <QPair>
#include <QString>

namespace net {

class HTTPHeaderFields {
public:
    using Field = QPair<QString, QString>;

    HTTPHeaderFields() = default;
    HTTPHeaderFields(std::initializer_list<Field> fields);

    bool contains(const QString& name) const;
    // The value, or a null string when the field is absent.
    QString value(const QString& name) const;
    // Replaces the value in place (keeping the field's position); a null value removes the field.
    void setValue(const QString& name, const QString& value);
    // Appends ", value" to an existing field, or sets it.
    void addValue(const QString& name, const QString& value);
    void remove(const QString& name);

    const QList<Field>& fields() const { return m_fields; }
    qsizetype size() const { return m_fields.size(); }
    bool isEmpty() const { return m_fields.isEmpty(); }

    // Header names whose values are credentials, never shown or stored in the clear.
    static bool carriesCredentials(const QString& name);
    // "{Name: value, ...}" with credential values replaced by "<redacted>".
    QString redactedDescription() const;

    friend bool operator==(const HTTPHeaderFields& a, const HTTPHeaderFields& b) { return a.m_fields == b.m_fields; }

private:
    QList<Field> m_fields;
};

} // namespace net
