#pragma once
// The HTTP transport under the Thrift protocol: collects the bytes of one call, sends them as the
// body of one POST when flushed, waits for the whole reply and serves its bytes to the reads.

#include "evernote/ENURLRequest.h"
#include "evernote/ThriftTransport.h"

#include <QMutex>

class ENQNURLConnectionOperation;

class ThriftHTTPClient : public ThriftTransport {
public:
    explicit ThriftHTTPClient(const QUrl& url);
    // A null user agent stands for the client version string; a time-out of 0 keeps the default.
    ThriftHTTPClient(const QUrl& url, const QString& userAgent, int timeout);
    ~ThriftHTTPClient() override;

    // Raises ENException "NSRangeException" when the reply holds fewer bytes; nothing is consumed then.
    qint64 readAll(char* buffer, qint64 offset, qint64 length) override;
    void write(const char* buffer, qint64 offset, qint64 length) override;
    // Performs the exchange; raises ThriftTransportException when it fails.
    void flush() override;
    void cancel() override;
    void setUploadProgressBlock(ProgressBlock block) override;
    void setDownloadProgressBlock(ProgressBlock block) override;
    qint64 bytesAvailable() const override;

    ENURLRequest newRequest() const;
    // "<name> iOS/<version> (<country>);"
    static QString createClientVersionString();

    QUrl url() const { return m_url; }
    QString userAgent() const { return m_userAgent; }
    int timeout() const { return m_timeout; }
    QByteArray requestData() const { return m_requestData; }
    QByteArray responseData() const { return m_responseData; }
    qint64 responseDataOffset() const { return m_responseDataOffset; }
    std::shared_ptr<ENQNURLConnectionOperation> httpOperation() const;

private:
    QUrl m_url;
    QString m_userAgent;
    int m_timeout = 0;
    QByteArray m_requestData;
    QByteArray m_responseData;
    qint64 m_responseDataOffset = 0;
    // cancel() may come from another thread while flush() waits.
    mutable QMutex m_operationLock;
    std::shared_ptr<ENQNURLConnectionOperation> m_httpOperation;
    ProgressBlock m_uploadBlock;
    ProgressBlock m_downloadBlock;
};
