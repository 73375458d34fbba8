#pragma once
// The bounds every connection puts on a reply: its size, counted as the bytes arrive (inflated
// bytes for a compressed body), and its duration as a whole, besides the silence that the
// request's time-out bounds.

#include <QtGlobal>

namespace net {

// The largest reply body a connection operation takes unless its caller sets another: far above
// any JSON, XML-RPC or note-store reply of the services, and small enough that a refused reply
// costs little memory. A reply that announces more is refused before its body; one that grows
// past it fails as it arrives.
inline constexpr qint64 defaultMaximumReplySize = 32LL * 1024 * 1024;

} // namespace net
