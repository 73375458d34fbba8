#pragma once
// Splits HTTP/1.1 requests off the front of a byte stream: head, then a body by Content-Length or
// chunked transfer coding.

#include "peers/RecordedRequest.h"

#include <optional>

namespace peers {

// The first complete request in buffer (removed from it), or nothing while it is incomplete.
std::optional<RecordedRequest> takeRequest(QByteArray& buffer);

} // namespace peers
