#pragma once
// The publishing service of a Medium account: the user signs in with an integration token, which
// the service checks by fetching the user's record and keeps in the keychain; posts go out as
// HTML through the JSON API and images as multipart form posts. Replies are judged by their body
// alone; every completion runs on the main thread.

#include "publishing/QPArchiveCoding.h"
#include "publishing/QPPublishingService.h"
#include "publishing/medium/QPMediumEntry.h"

#include "net/URLRequest.h"

#include <optional>

class QPURLSession;

class QPMedium : public QPArchiveCoding::ArchivedRecord<QPMedium, QPPublishingService> {
public:
    static inline const QString ClassName = QStringLiteral("QPMedium");
    static inline const QString ErrorDomain = QStringLiteral("QPMediumErrorDomain");
    static inline const QString FormBoundary = QStringLiteral("QPMediumFormBoundary");

    QPMedium();
    ~QPMedium() override;

    QString className() const override { return ClassName; }

    // QPPublishingService
    bool acceptsMarkdown() const override { return false; }
    std::shared_ptr<QPPublishingEntry> entryWithText(const QString& text, const QString& title) const override;
    void publishEntry(const std::shared_ptr<QPPublishingEntry>& entry, CompletionBlock completion) override;
    QString serviceTitle() const override { return m_fullName; }
    QString serviceDetail() const override { return QStringLiteral("Medium"); }
    QUrl blogURLForEntry(const std::shared_ptr<QPPublishingEntry>& entry) const override;
    bool hasValidConfig() const override { return !m_userId.isNull(); }
    bool implements(Operation operation) const override;
    // The result is the uploaded image's address (a QString).
    void uploadFileData(const QByteArray& data, const QString& name, const QString& mimeType,
                        UploadCompletionBlock completion) override;
    bool isEqual(const QPPublishingService& other) const override;

    QString userId() const { return m_userId; }
    void setUserId(const QString& userId) { m_userId = userId; }
    QString userURL() const { return m_userURL; }
    void setUserURL(const QString& userURL) { m_userURL = userURL; }
    QString username() const { return m_username; }
    void setUsername(const QString& username) { m_username = username; }
    QString fullName() const { return m_fullName; }
    void setFullName(const QString& fullName) { m_fullName = fullName; }

    // The shared session unless another was set.
    std::shared_ptr<QPURLSession> URLSession();
    void setURLSession(const std::shared_ptr<QPURLSession>& session) { m_URLSession = session; }

    // The token in the keychain item of the user; null when there is none or the keyring failed.
    QString accessToken() const;
    // The token for a request, or the error to report: none stored (1002) or the keyring's.
    std::optional<QString> accessTokenForRequest(platform::Error* error) const;
    // Checks the token by fetching the user's record; on success keeps the user's fields and the token.
    void authenticateWithAccessToken(const QString& token, CompletionBlock completion);
    // Deletes the stored token; the archived fields stay.
    void signOut();
    static QString serviceIdentifier() { return QStringLiteral("Quillo: Medium"); }
    // False with the keyring's error when the keyring refused.
    static bool saveAccessToken(const QString& token, const QString& username, platform::Error* keyringError = nullptr);
    static void deleteAccessToken(const QString& username);

    // For logs; the token is never shown.
    QString debugDescription() const;

private:
    friend class QPArchiveCoding::ArchivedRecord<QPMedium, QPPublishingService>;
    // What the archive holds, by key.
    static std::span<const QPArchiveCoding::Field<QPMedium>> archiveFields();

    using ReplyHandler = std::function<void(const QVariantMap& data)>;
    // Runs the request and judges its reply body; on success the handler gets the object under
    // "data" (on the main thread), then the completion runs.
    void runRequest(const net::URLRequest& request, ReplyHandler handler,
                    std::function<void(bool, const platform::Error&)> completion);
    net::URLRequest APIRequest(const QString& host, const QString& path, const QString& token) const;

    QString m_userId;
    QString m_userURL;
    QString m_username;
    QString m_fullName;
    std::shared_ptr<QPURLSession> m_URLSession;
};
