#pragma once
// One part of a multipart form body: its boundary, its header lines and its body (bytes, a file or
// a caller's stream), served in order as the body stream reads it.

#include "net/HTTPHeaderFields.h"
#include "net/StringEncoding.h"

#include <QByteArray>
#include <QUrl>

#include <memory>
#include <variant>

class QIODevice;

enum QNHTTPBodyPartPhase : int {
    QNEncapsulationBoundaryPhase = 1,
    QNHeaderPhase = 2,
    QNBodyPhase = 3,
    QNFinalBoundaryPhase = 4,
};

class QNHTTPBodyPart {
public:
    using Body = std::variant<QByteArray, QUrl, std::shared_ptr<QIODevice>>;

    QNHTTPBodyPart();
    ~QNHTTPBodyPart();
    QNHTTPBodyPart(const QNHTTPBodyPart&) = delete;
    QNHTTPBodyPart& operator=(const QNHTTPBodyPart&) = delete;

    net::StringEncoding stringEncoding = StringEncodings::UTF8;
    net::HTTPHeaderFields headers;
    Body body;
    quint64 bodyContentLength = 0;
    QString boundary;
    bool hasInitialBoundary = false;
    bool hasFinalBoundary = false;

    QNHTTPBodyPartPhase phase() const { return m_phase; }
    // The part's body as a device, made on first use (null for an unreadable file).
    std::shared_ptr<QIODevice> inputStream();
    QString stringForHeaders() const;
    quint64 contentLength() const;
    bool hasBytesAvailable() const;
    // Reads up to length bytes, passing through as many phases as fit; -1 on a read error.
    qint64 read(char* buffer, qint64 length);
    // The error text of the last failed read.
    QString readError() const { return m_readError; }
    // A copy in the first phase, with the same encoding, headers, body, length and boundary.
    std::unique_ptr<QNHTTPBodyPart> copy() const;

    QByteArray initialBoundaryData() const;
    QByteArray finalBoundaryData() const;

private:
    qint64 readData(const QByteArray& data, char* buffer, qint64 length);
    qint64 readBody(char* buffer, qint64 length);
    void transitionToNextPhase();

    QNHTTPBodyPartPhase m_phase = QNHTTPBodyPartPhase(0);
    std::shared_ptr<QIODevice> m_inputStream;
    bool m_inputClosed = false;
    quint64 m_phaseReadOffset = 0;
    quint64 m_bodyBytesRead = 0;
    QString m_readError;
};
