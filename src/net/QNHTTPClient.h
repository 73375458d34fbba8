#pragma once
// An HTTP client bound to one base URL: it builds requests relative to it with default headers
// and encoded parameters (query string for GET, HEAD and DELETE, a form, JSON or property-list
// body otherwise), wraps each in the most suitable registered request operation, and runs them
// on its own operation queue. It watches whether the network is reachable.

#include "net/QNHTTPRequestOperation.h"
#include "net/QNMultipartFormData.h"
#include "net/StringEncoding.h"

#include "platform/KeyedArchive.h"
#include "platform/OperationQueue.h"

#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

enum QNHTTPClientParameterEncoding : qint32 {
    QNFormURLParameterEncoding = 0,
    QNJSONParameterEncoding = 1,
    QNPropertyListParameterEncoding = 2,
};

enum QNNetworkReachabilityStatus : qint32 {
    QNNetworkReachabilityStatusUnknown = -1,
    QNNetworkReachabilityStatusNotReachable = 0,
    QNNetworkReachabilityStatusReachable = 2,
};

namespace net {
class ReachabilityWatch;
}

class QNHTTPClient {
public:
    using SuccessBlock = QNHTTPRequestOperation::SuccessBlock;
    using FailureBlock = QNHTTPRequestOperation::FailureBlock;
    using ReachabilityStatusBlock = std::function<void(QNNetworkReachabilityStatus status)>;
    using BatchProgressBlock = std::function<void(qint64 numberOfFinishedOperations, qint64 totalNumberOfOperations)>;
    using BatchCompletionBlock = std::function<void(const QList<std::shared_ptr<QNHTTPRequestOperation>>& operations)>;

    // The base URL must not be empty; a path that does not end in "/" gets one.
    explicit QNHTTPClient(const QUrl& baseURL);
    virtual ~QNHTTPClient();
    QNHTTPClient(const QNHTTPClient&) = delete;
    QNHTTPClient& operator=(const QNHTTPClient&) = delete;

    static std::unique_ptr<QNHTTPClient> clientWithBaseURL(const QUrl& baseURL);

    QUrl baseURL() const { return m_baseURL; }
    net::StringEncoding stringEncoding() const { return m_stringEncoding; }
    void setStringEncoding(net::StringEncoding encoding) { m_stringEncoding = encoding; }
    QNHTTPClientParameterEncoding parameterEncoding() const { return m_parameterEncoding; }
    void setParameterEncoding(QNHTTPClientParameterEncoding encoding) { m_parameterEncoding = encoding; }

    // Class names, most recently registered first.
    QStringList registeredHTTPOperationClassNames() const { return m_classNames; }
    // False, and nothing changes, for a class that is not a request operation class.
    bool registerHTTPOperationClass(const QNOperationClass& operationClass);
    void unregisterHTTPOperationClass(const QNOperationClass& operationClass);

    const net::HTTPHeaderFields& defaultHeaders() const { return m_defaultHeaders; }
    QString defaultValueForHeader(const QString& header) const { return m_defaultHeaders.value(header); }
    // A null value removes the header.
    void setDefaultHeader(const QString& header, const QString& value) { m_defaultHeaders.setValue(header, value); }
    void setAuthorizationHeaderWithUsername(const QString& username, const QString& password);
    void setAuthorizationHeaderWithToken(const QString& token);
    void clearAuthorizationHeader();

    net::URLCredential defaultCredential() const { return m_defaultCredential; }
    void setDefaultCredential(const net::URLCredential& credential) { m_defaultCredential = credential; }
    QNSSLPinningMode defaultSSLPinningMode() const { return m_defaultPinningMode; }
    void setDefaultSSLPinningMode(QNSSLPinningMode mode) { m_defaultPinningMode = mode; }
    bool allowsInvalidSSLCertificate() const { return m_allowsInvalidSSLCertificate; }
    void setAllowsInvalidSSLCertificate(bool allows) { m_allowsInvalidSSLCertificate = allows; }

    platform::OperationQueue& operationQueue() { return *m_operationQueue; }

    QNNetworkReachabilityStatus networkReachabilityStatus() const { return m_reachabilityStatus; }
    void setReachabilityStatusChangeBlock(ReachabilityStatusBlock block) { m_reachabilityBlock = std::move(block); }
    // Follows the system's reachability where Qt has a backend for it; the status stays unknown otherwise.
    void startMonitoringNetworkReachability();
    void stopMonitoringNetworkReachability();

    // An empty parameter map means no parameters.
    net::URLRequest requestWithMethod(const QString& method, const QString& path, const QVariantMap& parameters = {}) const;
    // A request with a streamed multipart body: every parameter becomes a form part, then the
    // block adds its own parts. Not for GET or HEAD.
    net::URLRequest multipartFormRequestWithMethod(const QString& method, const QString& path,
                                                   const QVariantMap& parameters,
                                                   const std::function<void(QNMultipartFormData&)>& block) const;

    std::shared_ptr<QNHTTPRequestOperation> HTTPRequestOperationWithRequest(const net::URLRequest& request,
                                                                           SuccessBlock success, FailureBlock failure) const;
    void enqueueHTTPRequestOperation(const std::shared_ptr<QNHTTPRequestOperation>& operation);
    // A null method matches every method.
    void cancelAllHTTPOperationsWithMethod(const QString& method, const QString& path);
    void enqueueBatchOfHTTPRequestOperationsWithRequests(const QList<net::URLRequest>& requests,
                                                         BatchProgressBlock progress, BatchCompletionBlock completion);
    void enqueueBatchOfHTTPRequestOperations(const QList<std::shared_ptr<QNHTTPRequestOperation>>& operations,
                                             BatchProgressBlock progress, BatchCompletionBlock completion);

    void getPath(const QString& path, const QVariantMap& parameters, SuccessBlock success, FailureBlock failure);
    void postPath(const QString& path, const QVariantMap& parameters, SuccessBlock success, FailureBlock failure);
    void putPath(const QString& path, const QVariantMap& parameters, SuccessBlock success, FailureBlock failure);
    void deletePath(const QString& path, const QVariantMap& parameters, SuccessBlock success, FailureBlock failure);
    void patchPath(const QString& path, const QVariantMap& parameters, SuccessBlock success, FailureBlock failure);

    // Archiving: default headers that carry credentials and the user information of the base
    // address are left out (they are set again from the keychain); copying keeps them, and the
    // status block.
    platform::ArchivedObject encodeWithCoder() const;
    static std::unique_ptr<QNHTTPClient> decodeWithCoder(const platform::ArchivedObject& archive);
    virtual std::unique_ptr<QNHTTPClient> copy() const;
    // For logs: credential headers are redacted.
    QString description() const;

    // "Accept-Language" from the preferred languages: at most six, weighted from 1 down to 0.5.
    static QString acceptLanguageHeader(const QStringList& preferredLanguages);

protected:
    void copySettingsTo(QNHTTPClient& other) const;

private:
    void reachabilityChanged(QNNetworkReachabilityStatus status, bool notify);

    struct ReachabilityLink;

    QUrl m_baseURL;
    QStringList m_classNames;
    net::HTTPHeaderFields m_defaultHeaders;
    net::URLCredential m_defaultCredential;
    std::unique_ptr<platform::OperationQueue> m_operationQueue;
    // The watch on the main thread and the way from its reports into this client.
    std::shared_ptr<ReachabilityLink> m_reachability;
    QNNetworkReachabilityStatus m_reachabilityStatus = QNNetworkReachabilityStatusUnknown;
    ReachabilityStatusBlock m_reachabilityBlock;
    net::StringEncoding m_stringEncoding = StringEncodings::UTF8;
    QNHTTPClientParameterEncoding m_parameterEncoding = QNFormURLParameterEncoding;
    QNSSLPinningMode m_defaultPinningMode = QNSSLPinningModeNone;
    bool m_allowsInvalidSSLCertificate = false;
};
