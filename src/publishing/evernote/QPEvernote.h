#pragma once
// The publishing service that files the document as a new note in one of the user's Evernote
// notebooks: it signs in through OAuth 1.0, keeps the credentials in the keychain, lists the
// notebooks and creates notes by blocking Thrift calls to the user's note store, each on the
// service's own operation queue, with every result handed to the main thread.

#include "publishing/QPPublishingService.h"
#include "publishing/QPStoredCredentials.h"
#include "publishing/evernote/QPEvernoteCredentials.h"
#include "publishing/evernote/QPEvernoteEntry.h"
#include "publishing/evernote/QPEvernoteHTTPOperation.h"
#include "publishing/evernote/QPEvernoteNotebook.h"
#include "publishing/evernote/QPEvernoteOAuth.h"

#include "platform/OperationQueue.h"

#include <QList>

#include <vector>

class QPEvernote : public QPPublishingService {
public:
    static inline const QString ClassName = QStringLiteral("QPEvernote");
    static inline const QString ErrorDomain = QStringLiteral("QPEvernoteErrorDomain");

    QPEvernote();
    ~QPEvernote() override;

    QString className() const override { return ClassName; }
    platform::ArchivedObject encodeWithCoder() const override;
    static std::shared_ptr<QPEvernote> decodeWithCoder(const platform::ArchivedObject& archived);

    // QPPublishingService
    bool acceptsMarkdown() const override { return false; }
    std::shared_ptr<QPPublishingEntry> entryWithText(const QString& text, const QString& title) const override;
    void publishEntry(const std::shared_ptr<QPPublishingEntry>& entry, CompletionBlock completion) override;
    QString serviceTitle() const override;
    QString serviceDetail() const override { return QStringLiteral("Evernote"); }
    // The service's web address.
    QUrl blogURLForEntry(const std::shared_ptr<QPPublishingEntry>& entry) const override;
    bool hasValidConfig() const override { return selectedNotebook() != nullptr; }
    bool isEqual(const QPPublishingService& other) const override;

    QString userID() const { return m_userID; }
    void setUserID(const QString& userID) { m_userID = userID; }
    QList<std::shared_ptr<QPEvernoteNotebook>> notebooks() const { return m_notebooks; }
    void setNotebooks(const QList<std::shared_ptr<QPEvernoteNotebook>>& notebooks) { m_notebooks = notebooks; }
    QString notebookid() const { return m_notebookid; }
    void setNotebookid(const QString& notebookid) { m_notebookid = notebookid; }
    // The chosen notebook, else the default notebook, else null.
    std::shared_ptr<QPEvernoteNotebook> selectedNotebook() const;
    void setSelectedNotebook(const std::shared_ptr<QPEvernoteNotebook>& notebook)
    {
        m_notebookid = notebook ? notebook->notebookid : QString();
    }

    // Loaded from the keychain while none is held.
    std::shared_ptr<QPEvernoteCredentials> credentials() { return m_credentials.get(keyringItem(m_userID)); }
    void setCredentials(const std::shared_ptr<QPEvernoteCredentials>& credentials) { m_credentials.hold(credentials); }
    std::shared_ptr<QPEvernoteOAuth> evernoteOAuth() const { return m_evernoteOAuth; }
    platform::OperationQueue& operationQueue() { return m_operationQueue; }

    void authenticateWithCompletionBlock(CompletionBlock completion);
    void retrieveUserNotebooksWithCompletionBlock(CompletionBlock completion);
    // Cancels queued calls and deletes the stored credentials.
    void signOut();
    // Ends a sign-in under way and cancels queued calls.
    void tearDown();
    bool isAuthenticated();

    // "Quillo: <Evernote host>".
    static QString serviceIdentifier();
    // Reads the stored record; a keyring that cannot be read gives its error and leaves none held.
    platform::Error loadEvernoteCredentials() { return m_credentials.load(keyringItem(m_userID)); }
    // False with the service's keyring error when the keyring refused the record.
    bool saveEvernoteCredentials(platform::Error* error = nullptr)
    {
        return m_credentials.save(m_credentials.held(), keyringItem(m_userID), error);
    }
    void deleteEvernoteCredentials() { m_credentials.remove(keyringItem(m_userID)); }
    // An EDAM user error 8 or 9: the token was refused.
    static bool isEvernoteAuthenticationException(const ENException& exception);
    static QString descriptionForEvernoteException(const ENException& exception);
    // Whether the note-store address of a sign-in reply may receive the account's token.
    static bool isTrustedNoteStoreURL(const QUrl& noteStoreURL, const QString& serviceHost)
    {
        return QPEvernoteCredentials::isTrustedNoteStoreURL(noteStoreURL, serviceHost);
    }

private:
    QPKeyring::Item keyringItem(const QString& userID) const
    {
        return {serviceIdentifier(), userID, ErrorDomain, serviceDetail()};
    }

    QString m_userID;
    QList<std::shared_ptr<QPEvernoteNotebook>> m_notebooks;
    QString m_notebookid;
    QPStoredCredentials<QPEvernoteCredentials> m_credentials{QPStoredCredentials<QPEvernoteCredentials>::Undecodable::Delete};
    std::shared_ptr<QPEvernoteOAuth> m_evernoteOAuth;
    // Everyone waiting for the sign-in under way; empty when none is.
    std::vector<CompletionBlock> m_signInCompletions;
    platform::OperationQueue m_operationQueue;
};
