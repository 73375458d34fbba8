#pragma once
// A question a server's connection puts to its operation: whether to trust the server's
// certificates (server trust), or which credential to send to a server that asks for one.

#include "net/URLCredential.h"

#include <QList>
#include <QSslCertificate>
#include <QSslError>
#include <QString>

namespace net {

class AuthenticationChallenge {
public:
    enum class Kind { ServerTrust, Credential };
    enum class Disposition { Undecided, UseCredential, ContinueWithoutCredential, Cancel };

    Kind kind = Kind::Credential;
    QString host;
    int port = -1;
    QString realm;
    // Server trust: the certificates the server presented, its own first, and the problems Qt's
    // trust evaluation found with them (none when the chain is trusted).
    QList<QSslCertificate> presentedCertificates;
    QList<QSslError> sslErrors;
    // Credential: how many answers the server already refused.
    int previousFailureCount = 0;

    // Server trust: accept the server, with no user or password (a user and password are no
    // answer to whether a server is trusted: the chain then counts as Qt judges it). Credential:
    // send this credential.
    void useCredential(const URLCredential& credential = {})
    {
        m_disposition = Disposition::UseCredential;
        m_credential = credential;
    }
    // Server trust: accept only a chain Qt trusts. Credential: send none.
    void continueWithoutCredential() { m_disposition = Disposition::ContinueWithoutCredential; }
    // Refuse: the connection fails.
    void cancel() { m_disposition = Disposition::Cancel; }

    Disposition disposition() const { return m_disposition; }
    URLCredential credential() const { return m_credential; }

private:
    Disposition m_disposition = Disposition::Undecided;
    URLCredential m_credential;
};

} // namespace net
