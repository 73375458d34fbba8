#pragma once
// What writes the body of one XML-RPC call: a method name and its parameters in, the request
// document out.

#include <QString>
#include <QVariantList>

class XMLRPCEncoder {
public:
    virtual ~XMLRPCEncoder() = default;
    // The whole methodCall document.
    virtual QString encode() const = 0;
    virtual void setMethod(const QString& method, const QVariantList& parameters) = 0;
    virtual QString method() const = 0;
    virtual QVariantList parameters() const = 0;
};
