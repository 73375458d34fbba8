#pragma once
// A throw-away certificate authority made with the openssl command-line tool in a temporary
// folder, for TLS peers: it issues server certificates for 127.0.0.1 and localhost. Tests trust
// it through the networking layer's test setting; no TLS error is ever ignored for it.

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

namespace peers {

class TestCertificateAuthority {
public:
    struct Issued {
        QSslCertificate certificate;
        QSslKey key;
        QString certificatePath;   // PEM
        QString keyPath;           // PEM
        bool isValid() const { return !certificate.isNull() && !key.isNull(); }
    };

    explicit TestCertificateAuthority(const QString& commonName = QStringLiteral("Quillo Test Authority"));

    // One authority for the whole test process, made on first use and removed when the
    // application object goes. The network layer keeps connections to a host and port between
    // requests, with the trust they were opened under; a peer that later gets the same port from
    // another authority would be refused on such a connection.
    static TestCertificateAuthority& shared();

    bool isValid() const { return m_ca.isValid(); }
    QString errorString() const { return m_error; }
    const Issued& authority() const { return m_ca; }
    QString directory() const { return m_dir.path(); }

    // A server certificate for 127.0.0.1 and localhost, signed by this authority; with keyFrom set,
    // the new certificate carries the same key as that one.
    Issued issueServerCertificate(const QString& commonName, const Issued* keyFrom = nullptr);
    // A self-signed server certificate that no authority vouches for.
    Issued selfSignedServerCertificate(const QString& commonName);

    // A server configuration that presents the certificate followed by the extra certificates.
    static QSslConfiguration serverConfiguration(const Issued& server, const QList<QSslCertificate>& extra = {});
    // Writes the certificate's DER bytes (a ".cer" file).
    static bool writeDER(const QSslCertificate& certificate, const QString& path);

private:
    bool run(const QStringList& arguments);
    Issued load(const QString& certificatePath, const QString& keyPath);
    QString extensionsFile();

    QTemporaryDir m_dir;
    Issued m_ca;
    QString m_error;
    int m_serial = 1000;
};

} // namespace peers
