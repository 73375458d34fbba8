#pragma once
// The exceptions of the Thrift runtime: a common base and one kind each for the transport (the
// HTTP exchange), the protocol (decoding the byte stream) and application errors that a reply
// carries or that the client finds in a reply.

#include "evernote/ENException.h"

class ThriftProtocol;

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

// An application error: a reply of message type "exception", or a reply that lacks its result.
class ThriftApplicationException : public ThriftException {
public:
    enum Type : qint32 {
        Unknown = 0,
        UnknownMethod = 1,
        InvalidMessageType = 2,
        WrongMethodName = 3,
        BadSequenceID = 4,
        MissingResult = 5,
    };

    ThriftApplicationException(qint32 type, const QString& reason);

    static ThriftApplicationException exceptionWithType(qint32 type, const QString& reason);
    // Reads one "TApplicationException" struct; protocol failures pass through.
    static ThriftApplicationException read(ThriftProtocol& protocol);
    void write(ThriftProtocol& protocol) const;

    qint32 type() const { return m_type; }
    static QString nameForType(qint32 type);

    [[noreturn]] void raise() const override { throw *this; }
    std::shared_ptr<ENException> clone() const override { return std::make_shared<ThriftApplicationException>(*this); }

private:
    qint32 m_type;
};
