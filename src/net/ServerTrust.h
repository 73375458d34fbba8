#pragma once
// Server trust: the certificates a TLS connection trusts, and the chain that actually certifies a
// server's certificate, for pinning.

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

namespace net {

// The settings key naming a PEM file of extra certificate authorities to trust besides the system's.
// Meant for tests and private test hosts: a throw-away authority is trusted this way, and no TLS
// error is ever ignored for it.
inline const QString TestTrustedCertificatesFileKey = QStringLiteral("QuilloTestTrustedCertificatesFile");

// The certificates of the settings file above (none when unset or unreadable).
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
