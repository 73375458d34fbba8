/*
 * Gives C++ code one typed method per note-store operation, taking Qt values and EDAM records and
 * handing back the reply as a record, list, string, byte array or integer. The class declares no
 * state of its own: it privately inherits EDAMCall::Caller and exposes only Caller's constructors
 * and its two protocol accessors, so every method works through the protocols the client was built
 * on. Most methods take the authentication token first; the two authenticateTo... methods take it
 * last and getPublicNotebook takes none. Scalar arguments (qint32, qint64, bool) have no null
 * form, so unlike optional and pointer arguments they are always part of the call.
 */
#pragma once
// The client of the note store: each operation is one Thrift call, written on the output protocol
// and answered on the input protocol, synchronously on the calling thread. Every failure raises:
// the declared EDAM exception, ThriftApplicationException, or the transport's or protocol's
// exception. A null (std::nullopt or nullptr) argument is left out of the call.

#include "evernote/EDAMCall.h"
#include "evernote/EDAMExceptions.h"
#include "evernote/EDAMNoteStoreTypes.h"
#include "evernote/EDAMNoteTypes.h"
#include "evernote/EDAMUserStoreTypes.h"
#include "evernote/EDAMUserTypes.h"
#include "evernote/ThriftProtocol.h"

#include <memory>
#include <optional>

// Private inheritance keeps Caller's other members out of the public interface and stops code
// outside the class from converting a client to an EDAMCall::Caller.
class EDAMNoteStoreClient : private EDAMCall::Caller {
public:
    // Made on one protocol, or on an input and an output protocol.
    using Caller::Caller;
    using Caller::inProtocol;
    using Caller::outProtocol;

    // getSyncStateWithMetrics makes the same request plus an EDAMClientUsageMetrics record;
    // passing nullptr for clientMetrics leaves that record out of the call.
    std::shared_ptr<EDAMSyncState> getSyncState(const std::optional<QString>& authenticationToken);
    std::shared_ptr<EDAMSyncState> getSyncStateWithMetrics(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMClientUsageMetrics>& clientMetrics);
    // afterUSN, maxEntries and fullSyncOnly are plain values and always sent;
    // getLinkedNotebookSyncChunk takes the same three in the same order after its linked notebook.
    std::shared_ptr<EDAMSyncChunk> getSyncChunk(const std::optional<QString>& authenticationToken, qint32 afterUSN, qint32 maxEntries, bool fullSyncOnly);
    // A nullptr filter is left out, while a newly made EDAMSyncChunkFilter is sent, so the two are
    // different requests.
    std::shared_ptr<EDAMSyncChunk> getFilteredSyncChunk(const std::optional<QString>& authenticationToken, qint32 afterUSN, qint32 maxEntries, const std::shared_ptr<EDAMSyncChunkFilter>& filter);
    std::shared_ptr<EDAMSyncState> getLinkedNotebookSyncState(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMLinkedNotebook>& linkedNotebook);
    std::shared_ptr<EDAMSyncChunk> getLinkedNotebookSyncChunk(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMLinkedNotebook>& linkedNotebook, qint32 afterUSN, qint32 maxEntries, bool fullSyncOnly);
    // List results come back as QList values whose elements are shared records, as with the
    // single-record methods.
    QList<std::shared_ptr<EDAMNotebook>> listNotebooks(const std::optional<QString>& authenticationToken);
    QList<std::shared_ptr<EDAMNotebook>> listPublishedBusinessNotebooks(const std::optional<QString>& authenticationToken);
    std::shared_ptr<EDAMNotebook> getNotebook(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid);
    std::shared_ptr<EDAMNotebook> getDefaultNotebook(const std::optional<QString>& authenticationToken);
    std::shared_ptr<EDAMNotebook> createNotebook(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMNotebook>& notebook);
    // updateNotebook and the other update..., delete..., expunge..., set... and unset... methods
    // here hand back the bare qint32 that the reply carries, with no record around it.
    qint32 updateNotebook(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMNotebook>& notebook);
    qint32 expungeNotebook(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid);
    QList<std::shared_ptr<EDAMTag>> listTags(const std::optional<QString>& authenticationToken);
    QList<std::shared_ptr<EDAMTag>> listTagsByNotebook(const std::optional<QString>& authenticationToken, const std::optional<QString>& notebookGuid);
    std::shared_ptr<EDAMTag> getTag(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid);
    std::shared_ptr<EDAMTag> createTag(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMTag>& tag);
    qint32 updateTag(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMTag>& tag);
    // untagAll, emailNote and stopSharingNote return nothing, so a thrown exception is the only
    // sign that one of them failed.
    void untagAll(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid);
    qint32 expungeTag(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid);
    QList<std::shared_ptr<EDAMSavedSearch>> listSearches(const std::optional<QString>& authenticationToken);
    std::shared_ptr<EDAMSavedSearch> getSearch(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid);
    std::shared_ptr<EDAMSavedSearch> createSearch(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMSavedSearch>& search);
    qint32 updateSearch(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMSavedSearch>& search);
    qint32 expungeSearch(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid);
    // offset and maxNotes are plain qint32s and always sent; findNotesMetadata takes them in the
    // same order, followed by the EDAMNotesMetadataResultSpec that picks which metadata comes
    // back.
    std::shared_ptr<EDAMNoteList> findNotes(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMNoteFilter>& filter, qint32 offset, qint32 maxNotes);
    qint32 findNoteOffset(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMNoteFilter>& filter, const std::optional<QString>& guid);
    std::shared_ptr<EDAMNotesMetadataList> findNotesMetadata(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMNoteFilter>& filter, qint32 offset, qint32 maxNotes, const std::shared_ptr<EDAMNotesMetadataResultSpec>& resultSpec);
    std::shared_ptr<EDAMNoteCollectionCounts> findNoteCounts(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMNoteFilter>& filter, bool withTrash);
    // The four flags are positional bools in the order content, resources' data, recognition,
    // alternate data; the compiler cannot catch two swapped, so keep call sites in this order.
    std::shared_ptr<EDAMNote> getNote(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid, bool withContent, bool withResourcesData, bool withResourcesRecognition, bool withResourcesAlternateData);
    std::shared_ptr<EDAMLazyMap> getNoteApplicationData(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid);
    QString getNoteApplicationDataEntry(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid, const std::optional<QString>& key);
    // An empty QString is a value and is sent; only std::nullopt leaves value out, so the two are
    // different requests, and the resource variants below follow the same rule.
    qint32 setNoteApplicationDataEntry(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid, const std::optional<QString>& key, const std::optional<QString>& value);
    qint32 unsetNoteApplicationDataEntry(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid, const std::optional<QString>& key);
    QString getNoteContent(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid);
    QString getNoteSearchText(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid, bool noteOnly, bool tokenizeForIndexing);
    QString getResourceSearchText(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid);
    QStringList getNoteTagNames(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid);
    std::shared_ptr<EDAMNote> createNote(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMNote>& note);
    std::shared_ptr<EDAMNote> updateNote(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMNote>& note);
    qint32 deleteNote(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid);
    qint32 expungeNote(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid);
    // An empty QStringList is not std::nullopt and so is sent as an empty list; only std::nullopt
    // leaves noteGuids out of the call.
    qint32 expungeNotes(const std::optional<QString>& authenticationToken, const std::optional<QStringList>& noteGuids);
    qint32 expungeInactiveNotes(const std::optional<QString>& authenticationToken);
    std::shared_ptr<EDAMNote> copyNote(const std::optional<QString>& authenticationToken, const std::optional<QString>& noteGuid, const std::optional<QString>& toNotebookGuid);
    QList<std::shared_ptr<EDAMNoteVersionId>> listNoteVersions(const std::optional<QString>& authenticationToken, const std::optional<QString>& noteGuid);
    // getNoteVersion has three resource flags and no withContent, unlike getNote's four;
    // updateSequenceNum is a plain qint32 and always sent.
    std::shared_ptr<EDAMNote> getNoteVersion(const std::optional<QString>& authenticationToken, const std::optional<QString>& noteGuid, qint32 updateSequenceNum, bool withResourcesData, bool withResourcesRecognition, bool withResourcesAlternateData);
    // getResource's four flags put withAttributes third, before withAlternateData;
    // getResourceByHash below has only three and no withAttributes, so flag lists cannot be copied
    // between the two calls.
    std::shared_ptr<EDAMResource> getResource(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid, bool withData, bool withRecognition, bool withAttributes, bool withAlternateData);
    std::shared_ptr<EDAMLazyMap> getResourceApplicationData(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid);
    QString getResourceApplicationDataEntry(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid, const std::optional<QString>& key);
    qint32 setResourceApplicationDataEntry(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid, const std::optional<QString>& key, const std::optional<QString>& value);
    qint32 unsetResourceApplicationDataEntry(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid, const std::optional<QString>& key);
    qint32 updateResource(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMResource>& resource);
    QByteArray getResourceData(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid);
    // contentHash is raw bytes, not a string; std::nullopt leaves it out while an empty QByteArray
    // is sent.
    std::shared_ptr<EDAMResource> getResourceByHash(const std::optional<QString>& authenticationToken, const std::optional<QString>& noteGuid, const std::optional<QByteArray>& contentHash, bool withData, bool withRecognition, bool withAlternateData);
    QByteArray getResourceRecognition(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid);
    QByteArray getResourceAlternateData(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid);
    std::shared_ptr<EDAMResourceAttributes> getResourceAttributes(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid);
    // The only method here with no authentication token: userId is always sent and publicUri
    // follows the usual optional rule.
    std::shared_ptr<EDAMNotebook> getPublicNotebook(qint32 userId, const std::optional<QString>& publicUri);
    std::shared_ptr<EDAMSharedNotebook> createSharedNotebook(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMSharedNotebook>& sharedNotebook);
    // shareNotebook sends a message on top of what createSharedNotebook sends; a std::nullopt
    // message is left out.
    std::shared_ptr<EDAMSharedNotebook> shareNotebook(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMSharedNotebook>& sharedNotebook, const std::optional<QString>& message);
    qint32 updateSharedNotebook(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMSharedNotebook>& sharedNotebook);
    // sharedNotebookId is the only scalar qint64 argument in this class; expungeSharedNotebooks
    // below takes a list of such ids instead.
    qint32 setSharedNotebookRecipientSettings(const std::optional<QString>& authenticationToken, qint64 sharedNotebookId, const std::shared_ptr<EDAMSharedNotebookRecipientSettings>& recipientSettings);
    // recipients is an optional list: std::nullopt leaves it out, while an empty QStringList is
    // sent empty.
    qint32 sendMessageToSharedNotebookMembers(const std::optional<QString>& authenticationToken, const std::optional<QString>& notebookGuid, const std::optional<QString>& messageText, const std::optional<QStringList>& recipients);
    QList<std::shared_ptr<EDAMSharedNotebook>> listSharedNotebooks(const std::optional<QString>& authenticationToken);
    qint32 expungeSharedNotebooks(const std::optional<QString>& authenticationToken, const std::optional<QList<qint64>>& sharedNotebookIds);
    std::shared_ptr<EDAMLinkedNotebook> createLinkedNotebook(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMLinkedNotebook>& linkedNotebook);
    qint32 updateLinkedNotebook(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMLinkedNotebook>& linkedNotebook);
    QList<std::shared_ptr<EDAMLinkedNotebook>> listLinkedNotebooks(const std::optional<QString>& authenticationToken);
    qint32 expungeLinkedNotebook(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid);
    // Here the token comes last, not first; both arguments are std::optional<QString>, so a call
    // site that swaps them still compiles.
    std::shared_ptr<EDAMAuthenticationResult> authenticateToSharedNotebook(const std::optional<QString>& shareKeyOrGlobalId, const std::optional<QString>& authenticationToken);
    std::shared_ptr<EDAMSharedNotebook> getSharedNotebookByAuth(const std::optional<QString>& authenticationToken);
    void emailNote(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMNoteEmailParameters>& parameters);
    QString shareNote(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid);
    void stopSharingNote(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid);
    // guid, noteKey and the token are all std::optional<QString>, so a call with them in the wrong
    // order compiles and sends the wrong values.
    std::shared_ptr<EDAMAuthenticationResult> authenticateToSharedNote(const std::optional<QString>& guid, const std::optional<QString>& noteKey, const std::optional<QString>& authenticationToken);
    // Either record pointer may be nullptr, in which case that record is left out of the call.
    std::shared_ptr<EDAMRelatedResult> findRelated(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMRelatedQuery>& query, const std::shared_ptr<EDAMRelatedResultSpec>& resultSpec);
    // Takes a single EDAMBusinessQuery; a nullptr query is left out of the call.
    std::shared_ptr<EDAMBusinessQueryResult> findInBusiness(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMBusinessQuery>& query);
};
