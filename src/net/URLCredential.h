#pragma once
// A user name and password offered to a server that asks for them.

#include <QString>

namespace net {

struct URLCredential {
    QString user;
    QString password;

    bool isNull() const { return user.isEmpty() && password.isEmpty(); }
};

} // namespace net
