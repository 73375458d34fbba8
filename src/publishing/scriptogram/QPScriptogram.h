#pragma once
// The publishing service of a Scriptogram blog: the user signs in with a Scriptogram user id,
// looked up over the service's API and kept in the keychain; posts go out as raw Markdown in a
// form post that carries the application's key.

#include "publishing/QPArchiveCoding.h"
#include "publishing/QPPublishingService.h"
#include "publishing/scriptogram/QPScriptogramEntry.h"

#include "platform/OperationQueue.h"

class QPScriptogram : public QPArchiveCoding::ArchivedRecord<QPScriptogram, QPPublishingService> {
public:
    static inline const QString ClassName = QStringLiteral("QPScriptogram");
    static inline const QString ErrorDomain = QStringLiteral("QPScriptogramErrorDomain");
    // The domain of failed posts.
    static inline const QString PostErrorDomain = QStringLiteral("QPScriptogram");

    QPScriptogram();
    ~QPScriptogram() override;

    QString className() const override { return ClassName; }

    // QPPublishingService
    bool acceptsMarkdown() const override { return true; }
    std::shared_ptr<QPPublishingEntry> entryWithText(const QString& text, const QString& title) const override;
    void publishEntry(const std::shared_ptr<QPPublishingEntry>& entry, CompletionBlock completion) override;
    QString serviceTitle() const override { return domain(); }
    QString serviceDetail() const override { return QStringLiteral("Scriptogram"); }
    QUrl blogURLForEntry(const std::shared_ptr<QPPublishingEntry>&) const override { return blogURL(); }
    // An id the keyring cannot give out now still counts: publishing then names the keyring.
    bool hasValidConfig() const override;
    bool isEqual(const QPPublishingService& other) const override;

    QString username() const { return m_username; }
    void setUsername(const QString& username) { m_username = username; }
    QString fullName() const { return m_fullName; }
    void setFullName(const QString& fullName) { m_fullName = fullName; }
    QString customDomain() const { return m_customDomain; }
    void setCustomDomain(const QString& customDomain) { m_customDomain = customDomain; }
    platform::OperationQueue& operationQueue() { return m_operationQueue; }

    // The stored user id; null when none is stored.
    QString scriptogramId() const;
    // The custom domain, else "<web host>/<user name>".
    QString domain() const;
    QUrl blogURL() const;
    bool hasValidUserInfo() const { return !m_username.isEmpty(); }

    // Looks the user up; on success fills the user's fields and stores the id.
    void authenticateWithScriptogramId(const QString& scriptogramId, CompletionBlock completion);
    // Cancels pending requests and deletes the stored id; the archived fields stay.
    void signOut();

    // "Quillo: <web host>".
    static QString serviceIdentifier();
    // False with the keyring's error when the keyring refused.
    static bool saveScriptogramId(const QString& scriptogramId, const QString& username,
                                  platform::Error* keyringError = nullptr);
    static QString scriptogramIdForUsername(const QString& username);
    static void removeScriptogramIdForUsername(const QString& username);

private:
    friend class QPArchiveCoding::ArchivedRecord<QPScriptogram, QPPublishingService>;
    // What the archive holds, by key.
    static std::span<const QPArchiveCoding::Field<QPScriptogram>> archiveFields();

    QString m_username;
    QString m_fullName;
    QString m_customDomain;
    platform::OperationQueue m_operationQueue;
};
