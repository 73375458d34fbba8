/*
 * Evernote publishing account: it archives its user ID, notebook list and chosen notebook, signs
 * in through QPEvernoteOAuth and sends calls to the service as operations on the operation queue.
 * Each call copies what it needs of the credentials into a CallCredentials on the main thread, and
 * the worker block builds a fresh note store client from that copy. The success and failure blocks
 * hand results back to the account and its caller. A failure whose exception is an
 * EDAMUserException with code 8 or 9 deletes the stored credentials and reports -1003; other
 * failures keep them.
 */
#include "publishing/evernote/QPEvernote.h"

#include "publishing/QPArchiveCoding.h"
#include "publishing/QPServiceSettings.h"

#include "evernote/EDAMExceptions.h"
#include "evernote/EDAMNoteStoreClient.h"
#include "evernote/ThriftBinaryProtocol.h"
#include "evernote/ThriftHTTPClient.h"

#include "net/QNHTTPRequestOperation.h"
#include "publishing/QPKeyring.h"

#include "platform/CallOnce.h"
#include "platform/Localization.h"

namespace {

// Every error this file reports is built here, in the service's domain; the codes used are -1002,
// -1003 and -1004.
platform::Error evernoteError(qint64 code, const QString& description)
{
    return platform::Error::withDescription(QPEvernote::ErrorDomain, code, description);
}

// What a call needs of the credentials, copied on the main thread for the worker.
struct CallCredentials {
    // False when there was no record; noteStoreClient then throws instead of building a client.
    bool present = false;
    QString noteStoreURL;
    QString authenticationToken;
    QString host;
};

// A null record gives the default copy with present false; the host is read now, not on the
// worker.
CallCredentials callCredentials(const QPEvernoteCredentials* record)
{
    if (!record)
        return {};
    return {true, record->noteStoreURL, record->authenticationToken, QPServiceSettings::evernoteHost()};
}

// Runs inside the worker blocks and throws an ENException rather than returning null when
// credentials are missing or the address is not trusted.
std::unique_ptr<EDAMNoteStoreClient> noteStoreClient(const CallCredentials& credentials)
{
    if (!credentials.present)
        throw ENException(QStringLiteral("QPEvernoteMissingCredentials"),
                          QStringLiteral("The account has no Evernote credentials."));
    // Records stored before the sign-in checked the address are checked here as well.
    if (!QPEvernote::isTrustedNoteStoreURL(QUrl(credentials.noteStoreURL), credentials.host))
        throw ENException(QStringLiteral("QPEvernoteUntrustedNoteStore"),
                          QStringLiteral("The note store address is not a secure address of the service."));
    // Transport, protocol and client are chained fresh for each call, so no client outlives or is
    // shared between operations.
    auto transport = std::make_shared<ThriftHTTPClient>(QUrl(credentials.noteStoreURL));
    auto protocol = std::make_shared<ThriftBinaryProtocol>(transport);
    return std::make_unique<EDAMNoteStoreClient>(protocol);
}

QString summaryForCode(qint32 code)
{
    // Codes not in the table fall through to a message with the number itself, e.g. code 5 gives
    // "Unexpected error with code 5."
    static const std::pair<qint32, const char*> summaries[] = {
        {3, "You don't have sufficient permissions to execute this operation on Evernote."},
        {4, "Internal service error on Evernote."},
        {6, "This document exceeds the maximum note size allowed by Evernote."},
        {7, "This document exceeds your monthly quota limit on Evernote."},
        {8, "Your Evernote authentication is incorrect."},
        {9, "Your Evernote authentication expired."},
        {11, "Your document contains one or more elements not allowed in Evernote notes."},
    };
    for (const auto& [known, summary] : summaries) {
        if (code == known)
            return platform::localized(summary);
    }
    return QNFormatString(platform::localized("Unexpected error with code %ld."), {QString::number(code)});
}

} // namespace

QPEvernote::QPEvernote() = default;

QPEvernote::~QPEvernote()
{
    // A sign-in still under way is cancelled; its block holds the account only weakly, so it
    // cannot reach a destroyed account anyway.
    if (m_evernoteOAuth)
        m_evernoteOAuth->cancelAuthenticate();
}

// MARK: archiving

platform::ArchivedObject QPEvernote::encodeWithCoder() const
{
    // The three keys must match those read by decodeWithCoder; credentials are not archived, they
    // live in the keyring.
    platform::ArchivedObject archived{ClassName, {}};
    QPArchiveCoding::encodeString(archived.values, QStringLiteral("userid"), m_userID);
    QPArchiveCoding::encodeObjects(archived.values, QStringLiteral("notebooks"), m_notebooks);
    QPArchiveCoding::encodeString(archived.values, QStringLiteral("notebookid"), m_notebookid);
    return archived;
}

std::shared_ptr<QPEvernote> QPEvernote::decodeWithCoder(const platform::ArchivedObject& archived)
{
    auto service = std::make_shared<QPEvernote>();
    service->setUserID(QPArchiveCoding::decodeString(archived.values, QStringLiteral("userid")));
    service->setNotebooks(QPArchiveCoding::decodeObjects<QPEvernoteNotebook>(
        archived.values, QStringLiteral("notebooks"), QPEvernoteNotebook::ClassName, &QPEvernoteNotebook::decodeWithCoder));
    service->setNotebookid(QPArchiveCoding::decodeString(archived.values, QStringLiteral("notebookid")));
    return service;
}

// MARK: account

std::shared_ptr<QPEvernoteNotebook> QPEvernote::selectedNotebook() const
{
    // A null notebook ID skips the search; an ID not found in the list falls back to the default
    // notebook, and an empty list gives nullptr.
    if (!m_notebookid.isNull()) {
        for (const auto& notebook : m_notebooks) {
            if (notebook && notebook->notebookid == m_notebookid)
                return notebook;
        }
    }
    for (const auto& notebook : m_notebooks) {
        if (notebook && notebook->defaultNotebook)
            return notebook;
    }
    return nullptr;
}

QString QPEvernote::serviceTitle() const
{
    const auto notebook = selectedNotebook();
    // No notebook found gives an empty title.
    return notebook ? notebook->name : QString();
}

QUrl QPEvernote::blogURLForEntry(const std::shared_ptr<QPPublishingEntry>&) const
{
    return QUrl(QStringLiteral("http://%1/").arg(QPServiceSettings::evernoteHost()));
}

QString QPEvernote::serviceIdentifier()
{
    return QStringLiteral("Quillo: %1").arg(QPServiceSettings::evernoteHost());
}

bool QPEvernote::isAuthenticated()
{
    // Authenticated only means a record with a non-empty token; nothing is asked of the service.
    const auto record = credentials();
    return record && !record->authenticationToken.isEmpty();
}

void QPEvernote::signOut()
{
    // Queued calls carry their own copy of the token, so they are cancelled rather than left to
    // run after sign-out.
    operationQueue().cancelAllOperations();
    deleteEvernoteCredentials();
}

void QPEvernote::tearDown()
{
    if (m_evernoteOAuth)
        m_evernoteOAuth->cancelAuthenticate();
    m_evernoteOAuth.reset();
    // Waiting sign-in completions are dropped without being called.
    m_signInCompletions.clear();
    operationQueue().cancelAllOperations();
}

bool QPEvernote::isEqual(const QPPublishingService& other) const
{
    const auto* that = dynamic_cast<const QPEvernote*>(&other);
    // A null user ID never matches, so an account that never signed in is not equal even to
    // itself.
    return that && !m_userID.isNull() && m_userID == that->m_userID;
}

// MARK: exceptions

bool QPEvernote::isEvernoteAuthenticationException(const ENException& exception)
{
    const auto* user = dynamic_cast<const EDAMUserException*>(&exception);
    if (!user)
        return false;
    const qint32 code = user->errorCode().value_or(0);
    // A missing error code counts as 0 and is not treated as an authentication failure.
    return code == 8 || code == 9;
}

QString QPEvernote::descriptionForEvernoteException(const ENException& exception)
{
    QString summary;
    QString details;
    // The service's own exceptions: the summary of their code, and what they name (else their
    // own description) as the details.
    auto describe = [&](qint32 code, const std::optional<QString>& named) {
        // E.g. a user exception with code 6 and parameter "x" gives the note-size summary with "x"
        // as details, joined as "summary (Details: x)".
        summary = summaryForCode(code);
        details = named.value_or(QString());
        // Only a missing name falls back to the exception's description; a present but empty one
        // leaves the details empty, so the summary alone is returned.
        if (details.isNull())
            details = exception.description();
    };
    if (const auto* user = dynamic_cast<const EDAMUserException*>(&exception)) {
        describe(user->errorCode().value_or(0), user->parameter());
    } else if (const auto* system = dynamic_cast<const EDAMSystemException*>(&exception)) {
        describe(system->errorCode().value_or(0), system->message());
    } else {
        // Other exceptions get a summary only when they are TSExceptions; the details come from
        // their error, else their reason.
        if (dynamic_cast<const TSException*>(&exception))
            summary = platform::localized("Unknown Evernote error.");
        const platform::Error error = exception.error();
        details = error.isValid() ? error.localizedDescription() : exception.reason();
    }
    if (!summary.isEmpty() && !details.isEmpty())
        return QNFormatString(platform::localized("%@ (Details: %@)"), {summary, details});
    // Whichever of the two is non-empty, or an empty string when both are.
    return summary.isEmpty() ? details : summary;
}

// MARK: sign-in, notebooks, notes

void QPEvernote::authenticateWithCompletionBlock(CompletionBlock completion)
{
    // Already authenticated: the caller hears success at once, without contacting the service.
    if (isAuthenticated()) {
        if (completion)
            completion(true, {});
        return;
    }
    // A second sign-in would replace the first one's page and leave its caller waiting: a caller
    // that comes while one is under way waits for its outcome.
    const bool underWay = !m_signInCompletions.empty();
    // underWay is taken before the push; a null completion is stored as a no-op so every entry can
    // be called alike.
    m_signInCompletions.push_back(completion ? std::move(completion) : [](bool, const platform::Error&) {});
    if (underWay)
        return;
    // A fresh OAuth object per sign-in, kept so that tearDown and the destructor can cancel it.
    m_evernoteOAuth = std::make_shared<QPEvernoteOAuth>();
    m_evernoteOAuth->setHost(QPServiceSettings::evernoteHost());
    m_evernoteOAuth->setConsumerKey(QPServiceSettings::evernoteConsumerKey());
    m_evernoteOAuth->setConsumerSecret(QPServiceSettings::evernoteConsumerSecret());
    // The sign-in belongs to the account: its block must not keep the account alive.
    std::weak_ptr<QPEvernote> weak = std::static_pointer_cast<QPEvernote>(shared_from_this());
    m_evernoteOAuth->authenticateWithCompletionBlock(
        [weak](const std::shared_ptr<QPEvernoteCredentials>& record, const platform::Error& error) {
            const auto self = weak.lock();
            if (!self)
                return;
            // The failure goes to each waiting completion through callEachOnce, the first caller
            // and the ones that joined alike.
            if (!record) {
                platform::callEachOnce(self->m_signInCompletions, false, error);
                return;
            }
            // Signed in only once the credentials are kept.
            platform::Error keyringError;
            // Saved under the keyring item of the record's user ID; when saving fails, m_userID
            // and the held record stay as they were.
            if (!self->m_credentials.save(record, self->keyringItem(record->userID), &keyringError)) {
                platform::callEachOnce(self->m_signInCompletions, false, keyringError);
                return;
            }
            // The user ID and the held record are set only after the save succeeded.
            self->m_userID = record->userID;
            self->m_credentials.hold(record);
            platform::callEachOnce(self->m_signInCompletions, true, platform::Error());
        });
}

void QPEvernote::retrieveUserNotebooksWithCompletionBlock(CompletionBlock completion)
{
    const auto record = credentials();
    // Credentials that exist but cannot be read are reported to the completion here, and nothing
    // is deleted.
    if (m_credentials.reportsUnreadable(record, completion))
        return;
    const CallCredentials call = callCredentials(record.get());
    // The worker fills this shared list; only the success block, on the main thread, moves it into
    // the account.
    auto listed = std::make_shared<QList<std::shared_ptr<QPEvernoteNotebook>>>();
    auto operation = QPEvernoteHTTPOperation::evernoteOperationWithBlock([call, listed] {
        const auto client = noteStoreClient(call);
        for (const auto& notebook : client->listNotebooks(call.authenticationToken)) {
            auto entry = std::make_shared<QPEvernoteNotebook>();
            // Missing fields become an empty string or false rather than failing the whole list.
            entry->notebookid = notebook->guid().value_or(QString());
            entry->name = notebook->name().value_or(QString());
            entry->defaultNotebook = notebook->defaultNotebook().value_or(false);
            listed->append(entry);
        }
    });
    auto self = std::static_pointer_cast<QPEvernote>(shared_from_this());
    // The list reaches the account on the main thread, where everybody reads it.
    operation->setSuccessBlock([self, listed, completion] {
        self->m_notebooks = *listed;
        if (completion)
            completion(true, {});
    });
    operation->setFailureBlock([self, completion](const std::shared_ptr<ENException>& exception) {
        // An authentication failure deletes the credentials, so isAuthenticated is false
        // afterwards; any other failure keeps them and reports -1002.
        if (isEvernoteAuthenticationException(*exception)) {
            self->deleteEvernoteCredentials();
            if (completion)
                completion(false, evernoteError(-1003, platform::localized("Invalid authentication credentials.")));
            return;
        }
        if (completion)
            completion(false, evernoteError(-1002, platform::localized("Could not retrieve blogs.")));
    });
    operationQueue().addOperation(operation);
}

std::shared_ptr<QPPublishingEntry> QPEvernote::entryWithText(const QString& text, const QString& title) const
{
    auto entry = std::make_shared<QPEvernoteEntry>();
    entry->text = text;
    entry->setTitle(title);
    return entry;
}

void QPEvernote::publishEntry(const std::shared_ptr<QPPublishingEntry>& anEntry, CompletionBlock completion)
{
    const auto entry = entryOfKind<QPEvernoteEntry>(anEntry, completion);
    // Nothing further happens when the entry is not an Evernote entry.
    if (!entry)
        return;
    const auto record = credentials();
    // The credentials are there but cannot be read now: nothing is deleted.
    if (m_credentials.reportsUnreadable(record, completion))
        return;
    const CallCredentials call = callCredentials(record.get());
    const std::shared_ptr<EDAMNote> note = entry->edamNote();
    // With no notebook chosen the note's notebook is left unset.
    if (!m_notebookid.isNull())
        note->setNotebookGuid(m_notebookid);
    auto operation = QPEvernoteHTTPOperation::evernoteOperationWithBlock([call, note] {
        noteStoreClient(call)->createNote(call.authenticationToken, note);
    });
    auto self = std::static_pointer_cast<QPEvernote>(shared_from_this());
    // Without credentials the worker throws QPEvernoteMissingCredentials, which is no
    // authentication exception; hadCredentials sends that case down the -1003 path that deletes
    // credentials.
    const bool hadCredentials = call.present;
    operation->setSuccessBlock([self, completion] {
        if (completion)
            completion(true, {});
    });
    operation->setFailureBlock([self, completion, hadCredentials](const std::shared_ptr<ENException>& exception) {
        // E.g. a quota exception (code 7) reports -1004 with its description and keeps the
        // credentials; code 8 or 9, or no credentials at all, deletes them and reports -1003.
        if (hadCredentials && !isEvernoteAuthenticationException(*exception)) {
            platform::Error error = evernoteError(-1004, descriptionForEvernoteException(*exception));
            // What the transport knew (a server's status, say) stays with the error.
            if (const platform::Error underlying = exception->error(); underlying.isValid())
                error.userInfo.insert(platform::UnderlyingErrorKey, QVariant::fromValue(underlying));
            if (completion)
                completion(false, error);
            return;
        }
        self->deleteEvernoteCredentials();
        if (completion)
            completion(false, evernoteError(-1003, platform::localized("Invalid authentication credentials.")));
    });
    operationQueue().addOperation(operation);
}
