#pragma once
// Test builds only: trusts the certificate authority whose PEM file the settings key names, so
// that loopback TLS peers with a throw-away authority pass the same checks as real servers.

#ifndef QUILLO_TEST_BUILD
#error "The extra trust is for test builds only."
#endif

#include "net/ServerTrust.h"
#include "platform/UserDefaults.h"

#include <QFile>

namespace net {

inline const QString TestTrustedCertificatesFileKey = QStringLiteral("QuilloTestTrustedCertificatesFile");

inline void installTestTrust()
{
    setAdditionalTrustProvider([] {
        QFile file(platform::UserDefaults::standard().string(TestTrustedCertificatesFileKey));
        if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
            return QList<QSslCertificate>();
        return QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    });
}

} // namespace net
