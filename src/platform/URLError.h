/*
 * Named codes of the URL-loading error domain, all negative, with long long as the underlying type
 * so stored values compare directly against them.
 */
#pragma once
// The codes of the URL-loading error domain (platform::URLErrorDomain), with the values that stored
// errors and callers compare against.

namespace platform {

// Unscoped, so each code converts to long long implicitly and is named straight from platform.
enum URLErrorCode : long long {
    URLErrorUnknown = -1,
    URLErrorCancelled = -999,
    URLErrorBadURL = -1000,
    URLErrorTimedOut = -1001,
    URLErrorUnsupportedURL = -1002,
    URLErrorCannotFindHost = -1003,
    URLErrorCannotConnectToHost = -1004,
    URLErrorNetworkConnectionLost = -1005,
    // The numbers skip values such as -1006 and -1010, so each code must keep its exact value,
    // whatever its position in the list.
    URLErrorHTTPTooManyRedirects = -1007,
    URLErrorResourceUnavailable = -1008,
    URLErrorNotConnectedToInternet = -1009,
    URLErrorBadServerResponse = -1011,
    URLErrorUserCancelledAuthentication = -1012,
    URLErrorUserAuthenticationRequired = -1013,
    URLErrorZeroByteResource = -1014,
    URLErrorCannotDecodeRawData = -1015,
    URLErrorCannotDecodeContentData = -1016,
    URLErrorCannotParseResponse = -1017,
    URLErrorAppTransportSecurityRequiresSecureConnection = -1022,
    URLErrorFileDoesNotExist = -1100,
    URLErrorNoPermissionsToReadFile = -1102,
    URLErrorDataLengthExceedsMaximum = -1103,
    URLErrorSecureConnectionFailed = -1200,
    URLErrorServerCertificateUntrusted = -1202,
};

} // namespace platform
