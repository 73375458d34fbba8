#pragma once
// The exceptions that the Evernote service declares for its calls. They arrive as fields of a
// reply and are raised as they are; their name is the class name and their reason "unknown".

#include "evernote/TSRecord.h"

class EDAMUserException;
class EDAMSystemException;
class EDAMNotFoundException;

// The service refused a call because of what the caller sent: an error code and the offending parameter.
class EDAMUserException : public TSException {
    TS_EXCEPTION(EDAMUserException)

    TS_PROPERTY(qint32, errorCode, setErrorCode)
    TS_PROPERTY(QString, parameter, setParameter)
};

// The service failed on its side: an error code, a message and, when rate-limited, the wait in seconds.
class EDAMSystemException : public TSException {
    TS_EXCEPTION(EDAMSystemException)

    TS_PROPERTY(qint32, errorCode, setErrorCode)
    TS_PROPERTY(QString, message, setMessage)
    TS_PROPERTY(qint32, rateLimitDuration, setRateLimitDuration)
};

// An object named in the call does not exist.
class EDAMNotFoundException : public TSException {
    TS_EXCEPTION(EDAMNotFoundException)

    TS_PROPERTY(QString, identifier, setIdentifier)
    TS_PROPERTY(QString, key, setKey)
};
