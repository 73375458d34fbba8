#pragma once
// What the publishing views tell a writer about a failure. A server's HTTP failure, wherever it
// lies in the error's chain, reads as a sentence: which server failed, whether trying again will
// help, and the status code; the networking layer's own words stay for the details.

#include "platform/Error.h"

#include <QString>

#include <optional>

namespace PublishingFailureText {

struct HTTPFailure {
    int status = 0;
    QString host;     // the server that answered; empty when the error does not say
    QString details;  // the status and the description of the error that holds it
};

// The first error in the chain (the error, then its underlying errors) that holds an HTTP
// response whose status is no success.
std::optional<HTTPFailure> httpFailure(const platform::Error& error);
// The sentence for such a failure.
QString sentence(const HTTPFailure& failure);
// The sentence when the error holds an HTTP failure, else the fallback text.
QString describe(const platform::Error& error, const QString& fallback);

} // namespace PublishingFailureText
