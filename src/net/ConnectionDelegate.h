#pragma once
// What a connection tells the object that runs it. Every call arrives on the network thread.

#include "net/AuthenticationChallenge.h"
#include "net/URLRequest.h"
#include "net/URLResponse.h"

#include "platform/Error.h"

#include <QByteArray>

#include <optional>

namespace net {

class Connection;

class ConnectionDelegate {
public:
    virtual ~ConnectionDelegate() = default;

    // A redirect: the request to send instead (the proposed one, changed or not), or nothing to
    // take the redirect response as the final one.
    virtual std::optional<URLRequest> connectionWillSendRequest(Connection* connection, const URLRequest& proposed,
                                                                const URLResponse& redirectResponse) = 0;
    virtual void connectionWillSendRequestForAuthenticationChallenge(Connection* connection,
                                                                     AuthenticationChallenge& challenge) = 0;
    virtual void connectionDidSendBodyData(Connection* connection, qint64 bytesWritten, qint64 totalBytesWritten,
                                           qint64 totalBytesExpectedToWrite) = 0;
    virtual void connectionDidReceiveResponse(Connection* connection, const URLResponse& response) = 0;
    virtual void connectionDidReceiveData(Connection* connection, const QByteArray& data) = 0;
    virtual void connectionDidFinishLoading(Connection* connection) = 0;
    virtual void connectionDidFailWithError(Connection* connection, const platform::Error& error) = 0;
};

} // namespace net
