#pragma once
// Reads an XML-RPC reply document: it watches for the fault marker until the first value element,
// then lets a tree of value builders assemble that value. Replies are outside input: documents
// with a document type declaration (and so any entity of their own), documents nested deeper than
// maximumDepth elements and documents larger than maximumSize bytes are refused like malformed ones,
// and so are documents whose values would take more than budgetPerReplyByte bytes of memory per
// byte of the document (each value counted at valueCost, text other than layout at its UTF-16 size),
// and documents holding a value that cannot be held as it came (a double beyond the range of
// doubles).

#include "net/ReplyLimits.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

class XMLRPCEventBasedParser {
public:
    static constexpr int maximumDepth = 256;
    // The largest reply the client's operations take at all.
    static constexpr qsizetype maximumSize = qsizetype(net::defaultMaximumReplySize);
    static constexpr qint64 budgetPerReplyByte = 6;
    static constexpr qint64 valueCost = 64;

    explicit XMLRPCEventBasedParser(const QByteArray& data);

    // The first value of the document, or an invalid value when the document is not well-formed,
    // is refused, or holds no value. Reads the data once; later calls answer the same.
    QVariant parse();
    // Why the document was not read, or a null string.
    QString parserError() const { return m_error; }
    // A "fault" element came before the first value.
    bool isFault() const { return m_isFault; }

private:
    QByteArray m_data;
    bool m_parsed = false;
    bool m_isFault = false;
    QString m_error;
    QVariant m_result;
};
