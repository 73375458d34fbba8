/*
 * Derives the bound on a whole request from its time-out and upload size.
 */
#include "net/ReplyLimits.h"

#include <QIODevice>

namespace net {

double wholeRequestTimeout(const URLRequest& request)
{
    if (request.timeoutInterval() <= 0)
        return 0;
    qint64 upload = request.httpBody().size();
    if (const auto stream = request.httpBodyStream()) {
        // A sequential stream's size is unknown, so Content-Length counts instead; a missing
        // header gives 0.
        upload = stream->isSequential() ? request.valueForHTTPHeaderField(QStringLiteral("Content-Length")).toLongLong()
                                        : stream->size();
    }
    // 60 s with a 1 MiB upload gives 600 + 1048576/16384 = 664 seconds.
    return request.timeoutInterval() * wholeRequestTimeoutFactor + double(qMax<qint64>(0, upload)) / double(uploadAllowance);
}

} // namespace net
