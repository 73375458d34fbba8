#pragma once
// The bounds every connection puts on a reply: its size, counted as the bytes arrive (inflated
// bytes for a compressed body), the wait for its head, and the duration of the whole request,
// besides the silence that the request's time-out bounds.

#include "net/URLRequest.h"

#include <QtGlobal>

namespace net {

// The largest reply body a connection operation takes unless its caller sets another: far above
// any JSON, XML-RPC or note-store reply of the services, and small enough that a refused reply
// costs little memory. A reply that announces more is refused before its body; one that grows
// past it fails as it arrives.
inline constexpr qint64 defaultMaximumReplySize = 32LL * 1024 * 1024;

// A request's time-out bounds each silence (Qt's transfer time-out, restarted by every byte) and
// the wait for the reply head once the request is sent. The whole request, redirects, upload and
// reply body included, may last this many times the time-out (ten minutes for the default 60
// seconds), plus a second for every uploadAllowance bytes it sends, so that a large upload on a
// slow line is not cut short. A peer that trickles a byte now and then fails with the timed-out
// error all the same.
inline constexpr double wholeRequestTimeoutFactor = 10.0;
inline constexpr qint64 uploadAllowance = 16 * 1024;

// The bound on a whole request: 0 (none) for a request without a time-out. The bytes it sends
// are those of its body, or of its body stream as far as they are known before it goes.
double wholeRequestTimeout(const URLRequest& request);

} // namespace net
