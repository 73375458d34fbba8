#pragma once
// Writes an XML-RPC methodCall document on one line, choosing each value's XML-RPC type from the
// kind of the value alone:
//   list (QVariantList, QStringList)    array
//   map (QVariantMap, QVariantHash)     struct
//   bool                                boolean 1 or 0
//   double or float                     double
//   any other number                    i4, with the number's full decimal text
//   QString                             string
//   QDateTime                           dateTime.iso8601 in local time, e.g. 20130309T07:05:03
//   QByteArray                          base64, in lines of 64 characters
//   null (invalid QVariant, nullptr)    nil
//   anything else with a text form      string
// A value without any text form is a programming error.

#include "net/xmlrpc/XMLRPCEncoder.h"

#include <QByteArray>
#include <QDateTime>
#include <QVariant>

class XMLRPCDefaultEncoder : public XMLRPCEncoder {
public:
    XMLRPCDefaultEncoder() = default;

    QString encode() const override;
    void setMethod(const QString& method, const QVariantList& parameters) override;
    QString method() const override { return m_method; }
    QVariantList parameters() const override { return m_parameters; }

    // The value element of any value, by the table above.
    QString encodeObject(const QVariant& object) const;
    QString encodeArray(const QVariantList& array) const;
    QString encodeDictionary(const QVariantMap& dictionary) const;
    QString encodeBoolean(bool boolean) const;
    // Numbers only: doubles (and floats) as "double", every integer type as "i4".
    QString encodeNumber(const QVariant& number) const;
    QString encodeDate(const QDateTime& date) const;
    QString encodeData(const QByteArray& data) const;
    // The escaped text, as a "string" value unless omitTag is set (names are written bare).
    QString encodeString(const QString& string, bool omitTag) const;
    QString valueTag(const QString& tag, const QString& value) const;

    // The string with every occurrence of target replaced.
    static QString replaceTarget(const QString& target, const QString& value, const QString& string);

private:
    QString m_method = QStringLiteral("");
    QVariantList m_parameters;
};
