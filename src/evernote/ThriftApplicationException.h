#pragma once
// An application error of the Thrift runtime: a reply of message type "exception", which carries
// it as a "TApplicationException" struct, or a reply that lacks its result.

#include "evernote/ThriftException.h"

class ThriftProtocol;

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
