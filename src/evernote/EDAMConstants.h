#pragma once
// Constants of the EDAM types and of the user store, among them the protocol version this client
// implements (1.27), which checkVersion() reports to the service.

#include <QString>

class EDAMTypesConstants {
public:
    static QString CLASSIFICATION_RECIPE_USER_NON_RECIPE() { return QStringLiteral("000"); }
    static QString CLASSIFICATION_RECIPE_USER_RECIPE() { return QStringLiteral("001"); }
    static QString CLASSIFICATION_RECIPE_SERVICE_RECIPE() { return QStringLiteral("002"); }
    static QString EDAM_NOTE_SOURCE_WEB_CLIP() { return QStringLiteral("web.clip"); }
    static QString EDAM_NOTE_SOURCE_MAIL_CLIP() { return QStringLiteral("mail.clip"); }
    static QString EDAM_NOTE_SOURCE_MAIL_SMTP_GATEWAY() { return QStringLiteral("mail.smtp"); }
};

class EDAMUserStoreConstants {
public:
    static constexpr qint16 EDAM_VERSION_MAJOR() { return 1; }
    static constexpr qint16 EDAM_VERSION_MINOR() { return 27; }
};
