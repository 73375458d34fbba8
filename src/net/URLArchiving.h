#pragma once
// Requests, responses and errors as archived objects, for operations kept in keyed archives.
// The user information of addresses (user name and password), header fields that carry
// credentials and request bodies (which may carry a password or a token) are never written into
// an archive.

#include "net/URLRequest.h"
#include "net/URLResponse.h"

#include "platform/Error.h"
#include "platform/KeyedArchive.h"

namespace net {

platform::ArchivedObject archiveRequest(const URLRequest& request);
URLRequest unarchiveRequest(const platform::ArchivedObject& archive);
platform::ArchivedObject archiveResponse(const URLResponse& response);
URLResponse unarchiveResponse(const platform::ArchivedObject& archive);
// Keeps the domain, the code and the texts of the user information.
platform::ArchivedObject archiveError(const platform::Error& error);
platform::Error unarchiveError(const platform::ArchivedObject& archive);

// Header fields as a list of [name, value] pairs, without credentials.
QVariantList archiveHeaderFields(const HTTPHeaderFields& headers);
HTTPHeaderFields unarchiveHeaderFields(const QVariantList& list);

} // namespace net
