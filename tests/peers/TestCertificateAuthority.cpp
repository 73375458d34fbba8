/*
 * Runs the openssl command-line tool in a temporary folder to make a throw-away certificate
 * authority and the server certificates it signs. The constructor creates the self-signed
 * authority. Issuing a certificate makes a signing request, then signs it with the authority's key
 * and an extensions file, and loads the PEM results into an Issued. A shared serial counter
 * numbers both the files and the certificates. Every failure leaves a message in m_error and
 * returns an invalid Issued, so callers check isValid() and read errorString().
 */
#include "peers/TestCertificateAuthority.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>

namespace peers {

namespace {
// New keys are EC keys on the prime256v1 curve; load() reads keys as QSsl::Ec, so these two must
// agree.
const QStringList keyOptions{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                             QStringLiteral("ec_paramgen_curve:prime256v1")};
} // namespace

TestCertificateAuthority& TestCertificateAuthority::shared()
{
    return testsupport::untilTheApplicationEnds<TestCertificateAuthority>();
}

TestCertificateAuthority::TestCertificateAuthority(const QString& commonName)
{
    // With no folder, m_ca stays null and isValid() is false.
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    const QString cert = m_dir.filePath(QStringLiteral("ca.pem"));
    const QString key = m_dir.filePath(QStringLiteral("ca.key"));
    QStringList args{QStringLiteral("req"), QStringLiteral("-x509")};
    args += keyOptions;
    // -nodes leaves the key unencrypted so load() can read it without a passphrase. The CA:TRUE
    // and keyCertSign extensions let this certificate sign the server certificates.
    args += {QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
             QStringLiteral("-days"), QStringLiteral("3"), QStringLiteral("-subj"), QStringLiteral("/CN=") + commonName,
             QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
             QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")};
    // When openssl fails, run() has already set m_error and m_ca stays invalid.
    if (run(args))
        m_ca = load(cert, key);
}

bool TestCertificateAuthority::run(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    // A missing openssl binary, a timeout after 60 seconds, a crash or a non-zero exit all count
    // as failure. The message names the subcommand, as in "openssl req failed: …", followed by the
    // tool's error output.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = QStringLiteral("openssl %1 failed: %2")
                      .arg(arguments.value(0), QString::fromLocal8Bit(process.readAllStandardError()));
        return false;
    }
    return true;
}

TestCertificateAuthority::Issued TestCertificateAuthority::load(const QString& certificatePath, const QString& keyPath)
{
    Issued issued;
    issued.certificatePath = certificatePath;
    issued.keyPath = keyPath;
    QFile c(certificatePath);
    if (c.open(QIODevice::ReadOnly))
        issued.certificate = QSslCertificate(c.readAll(), QSsl::Pem);
    QFile k(keyPath);
    if (k.open(QIODevice::ReadOnly))
        issued.key = QSslKey(k.readAll(), QSsl::Ec, QSsl::Pem);
    if (!issued.isValid())
        m_error = QStringLiteral("cannot read %1").arg(certificatePath);
    return issued;
}

QString TestCertificateAuthority::extensionsFile()
{
    // Rewritten with the same content before each signing, so it always exists when openssl reads
    // it.
    const QString path = m_dir.filePath(QStringLiteral("server.ext"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write("basicConstraints=CA:FALSE\n"
                "keyUsage=critical,digitalSignature,keyEncipherment\n"
                "extendedKeyUsage=serverAuth\n"
                "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    return path;
}

TestCertificateAuthority::Issued TestCertificateAuthority::issueServerCertificate(const QString& commonName,
                                                                                  const Issued* keyFrom)
{
    // m_serial starts at 1000, so the first call gives serial 1001 and the files server-1001.key,
    // .csr and .pem. selfSignedServerCertificate() uses the same counter, so the file names never
    // collide.
    const int serial = ++m_serial;
    const QString base = m_dir.filePath(QStringLiteral("server-%1").arg(serial));
    // With keyFrom, its key file is reused rather than a new key made, so both certificates hold
    // the same public key.
    const QString key = keyFrom ? keyFrom->keyPath : base + QStringLiteral(".key");
    QStringList request{QStringLiteral("req"), QStringLiteral("-new")};
    if (keyFrom)
        request += {QStringLiteral("-key"), key};
    else
        request += keyOptions + QStringList{QStringLiteral("-nodes"), QStringLiteral("-keyout"), key};
    request += {QStringLiteral("-out"), base + QStringLiteral(".csr"), QStringLiteral("-subj"),
                QStringLiteral("/CN=") + commonName};
    if (!run(request))
        return Issued();
    // Signs with the authority's files. If the authority failed to build, these paths are empty
    // and this step fails, setting m_error.
    if (!run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), base + QStringLiteral(".csr"),
              QStringLiteral("-CA"), m_ca.certificatePath, QStringLiteral("-CAkey"), m_ca.keyPath,
              QStringLiteral("-set_serial"), QString::number(serial), QStringLiteral("-out"), base + QStringLiteral(".pem"),
              QStringLiteral("-days"), QStringLiteral("3"), QStringLiteral("-extfile"), extensionsFile()}))
        return Issued();
    return load(base + QStringLiteral(".pem"), key);
}

TestCertificateAuthority::Issued TestCertificateAuthority::selfSignedServerCertificate(const QString& commonName)
{
    const int serial = ++m_serial;
    const QString base = m_dir.filePath(QStringLiteral("self-%1").arg(serial));
    // Carries the same subject names as an issued certificate but is signed by its own key, so
    // only its chain of trust differs.
    QStringList args{QStringLiteral("req"), QStringLiteral("-x509")};
    args += keyOptions;
    args += {QStringLiteral("-nodes"), QStringLiteral("-keyout"), base + QStringLiteral(".key"), QStringLiteral("-out"),
             base + QStringLiteral(".pem"), QStringLiteral("-days"), QStringLiteral("3"), QStringLiteral("-subj"),
             QStringLiteral("/CN=") + commonName, QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")};
    if (!run(args))
        return Issued();
    return load(base + QStringLiteral(".pem"), base + QStringLiteral(".key"));
}

QSslConfiguration TestCertificateAuthority::serverConfiguration(const Issued& server, const QList<QSslCertificate>& extra)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // The server's own certificate comes first in the chain, followed by the extra certificates in
    // their given order.
    configuration.setLocalCertificateChain(QList<QSslCertificate>{server.certificate} + extra);
    configuration.setPrivateKey(server.key);
    // The server never asks the client for a certificate.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

bool TestCertificateAuthority::writeDER(const QSslCertificate& certificate, const QString& path)
{
    QFile f(path);
    // False when the file cannot be opened or nothing is written; a null certificate has empty DER
    // and so fails.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(certificate.toDer()) > 0;
}

} // namespace peers
