/*
 * Keeps an optional provider of extra authorities behind a mutex and merges its certificates with
 * the system's, read once, both into new requests' TLS configuration and into the anchors used for
 * pinning. The certifying chain is built by walking from the server's leaf to each issuer in turn,
 * with OpenSSL checking both the issuer's name and its signature.
 */
#include "net/ServerTrust.h"

#include <QMutex>
#include <QMutexLocker>

#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace net {

namespace {
struct X509Deleter {
    void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Deleter>;

// Converts through DER so that OpenSSL can check issuance; a null or unparseable certificate gives
// a null pointer.
X509Ptr toX509(const QSslCertificate& certificate)
{
    const QByteArray der = certificate.toDer();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
    return X509Ptr(d2i_X509(nullptr, &p, der.size()));
}

// True when issuer's subject names child's issuer and issuer's key verifies child's signature.
// The system's authorities do not change while the program runs: read them once.
const QList<QSslCertificate>& systemAuthorities()
{
    static const QList<QSslCertificate> certificates = QSslConfiguration::systemCaCertificates();
    return certificates;
}

bool issued(X509* issuer, X509* child)
{
    // Compares names and key identifiers but not the signature, which is why X509_verify follows.
    if (X509_check_issued(issuer, child) != X509_V_OK)
        return false;
    EVP_PKEY* key = X509_get0_pubkey(issuer);
    return key && X509_verify(child, key) == 1;
}
} // namespace

namespace {
QMutex trustMutex;
std::function<QList<QSslCertificate>()>& trustProvider()
{
    static std::function<QList<QSslCertificate>()> provider;
    return provider;
}
} // namespace

void setAdditionalTrustProvider(std::function<QList<QSslCertificate>()> provider)
{
    QMutexLocker lock(&trustMutex);
    trustProvider() = std::move(provider);
}

QList<QSslCertificate> additionalTrustedCertificates()
{
    std::function<QList<QSslCertificate>()> provider;
    {
        QMutexLocker lock(&trustMutex);
        // The provider is copied under the lock and called outside it, so a slow provider, or one
        // that calls back in, does not hold the mutex.
        provider = trustProvider();
    }
    return provider ? provider() : QList<QSslCertificate>();
}

QSslConfiguration requestSSLConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> extra = additionalTrustedCertificates();
    // Without extras the default authorities stay as they are; with extras they are replaced by
    // the system's plus the extras.
    if (!extra.isEmpty())
        configuration.setCaCertificates(systemAuthorities() + extra);
    return configuration;
}

QList<QSslCertificate> trustAnchors()
{
    // The extras come first, so certifyingChain tries them before the system's authorities.
    return additionalTrustedCertificates() + systemAuthorities();
}

QList<QSslCertificate> certifyingChain(const QList<QSslCertificate>& presented, const QList<QSslCertificate>& anchors)
{
    if (presented.isEmpty())
        return {};
    // Bounds the walk at 16 certificates, leaf included.
    constexpr int maximumDepth = 16;
    QList<QSslCertificate> chain{presented.first()};
    X509Ptr current = toX509(presented.first());
    // An unparseable leaf gives an empty chain rather than one holding only the leaf.
    if (!current)
        return {};
    QList<QSslCertificate> candidates = presented.mid(1);
    candidates += anchors;
    while (chain.size() < maximumDepth) {
        if (issued(current.get(), current.get()))
            break;   // self-signed: the chain's root
        bool found = false;
        for (const QSslCertificate& candidate : candidates) {
            // Skipping certificates already in the chain keeps a cross-signed loop from cycling.
            if (chain.contains(candidate))
                continue;
            X509Ptr x = toX509(candidate);
            if (x && issued(x.get(), current.get())) {
                chain.append(candidate);
                current = std::move(x);
                found = true;
                break;
            }
        }
        // With no issuer among the candidates, the chain ends here and is returned even if it
        // reaches no anchor.
        if (!found)
            break;
    }
    return chain;
}

QSslCertificate certificateFromData(const QByteArray& data)
{
    // DER is tried first; PEM is tried only when DER gives a null certificate.
    QSslCertificate der(data, QSsl::Der);
    if (!der.isNull())
        return der;
    return QSslCertificate(data, QSsl::Pem);
}

} // namespace net
