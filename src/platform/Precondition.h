#pragma once
// Violated preconditions on arguments are programming errors: they stop the program with a
// message that names the condition, in every build type.

#include <QtGlobal>

namespace platform {

[[noreturn]] inline void preconditionFailure(const char* condition)
{
    qFatal("Invalid parameter not satisfying: %s", condition);
}

} // namespace platform

#define QUILLO_PRECONDITION(condition, name)                                                                          \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::platform::preconditionFailure(name);                                                                     \
    } while (false)
