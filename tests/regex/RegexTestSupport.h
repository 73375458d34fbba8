#pragma once
// Shared helpers of the regex tests.

#include "regex/RXException.h"

#include <gtest/gtest.h>

#include <QString>

#include <functional>
#include <ostream>

inline std::ostream& operator<<(std::ostream& os, const QString& s)
{
    return os << '"' << s.toStdString() << '"';
}

// Runs fn, which must raise an RXException; returns it for further checks.
inline RXException expectRaises(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const RXException& e) {
        return e;
    }
    ADD_FAILURE() << "no RXException raised";
    return RXException(QString(), QString());
}
