#pragma once
// The exceptions of the Thrift runtime: a common base and one kind each for the transport (the
// HTTP exchange) and the protocol (decoding the byte stream). Application errors, which travel as
// structs of their own, are in ThriftApplicationException.h.

#include "evernote/ENException.h"

class ThriftException : public ENException {
public:
    // The reason defaults to "unknown"; the error, when given, travels under "error".
    ThriftException(QString name, QString reason = QStringLiteral("unknown"), const platform::Error& error = {});

    static ThriftException exceptionWithName(const QString& name);
    static ThriftException exceptionWithName(const QString& name, const QString& reason);
    static ThriftException exceptionWithName(const QString& name, const QString& reason, const platform::Error& error);

    [[noreturn]] void raise() const override { throw *this; }
    std::shared_ptr<ENException> clone() const override { return std::make_shared<ThriftException>(*this); }
};

// A failure of the byte transport, named "TTransportException".
class ThriftTransportException : public ThriftException {
public:
    static inline const QString Name = QStringLiteral("TTransportException");

    explicit ThriftTransportException(const QString& reason, const platform::Error& error = {});

    static ThriftTransportException exceptionWithReason(const QString& reason, const platform::Error& error = {});

    [[noreturn]] void raise() const override { throw *this; }
    std::shared_ptr<ENException> clone() const override { return std::make_shared<ThriftTransportException>(*this); }
};

// Malformed, oversized or unexpected bytes, named "TProtocolException".
class ThriftProtocolException : public ThriftException {
public:
    static inline const QString Name = QStringLiteral("TProtocolException");

    explicit ThriftProtocolException(const QString& reason);

    [[noreturn]] void raise() const override { throw *this; }
    std::shared_ptr<ENException> clone() const override { return std::make_shared<ThriftProtocolException>(*this); }
};
