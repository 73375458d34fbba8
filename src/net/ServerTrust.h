#pragma once
// Server trust: the certificates a TLS connection trusts, and the chain that actually certifies a
// server's certificate, for pinning.

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

#include <functional>

namespace net {

// Authorities to trust besides the system's. The shipped app trusts none; test builds install a
// provider for their throw-away authority (tests/support/TestTrust.h), so no setting of the
// app's can widen what it trusts.
void setAdditionalTrustProvider(std::function<QList<QSslCertificate>()> provider);
// The provider's certificates (none without one).
QList<QSslCertificate> additionalTrustedCertificates();
// The TLS configuration for new requests: Qt's default, with the extra authorities when set.
QSslConfiguration requestSSLConfiguration();
// Every certificate that may anchor a chain: the system's and the extra ones.
QList<QSslCertificate> trustAnchors();

// The chain that certifies the first presented certificate (the server's own), leaf first: each
// certificate was issued and signed by the next one. Issuers come from the other presented
// certificates and from the anchors. It ends at a self-signed certificate or where no issuer is
// found. Certificates the server merely appended, that sign nothing on the way, are not in it.
QList<QSslCertificate> certifyingChain(const QList<QSslCertificate>& presented, const QList<QSslCertificate>& anchors);

// Reads a certificate from DER or PEM bytes; null when neither parses.
QSslCertificate certificateFromData(const QByteArray& data);

} // namespace net
