/*
 * Forwards each note store call to the remote service through the invoke template, one method per
 * remote call. Each method passes four things: the remote method name, a Raises value whose name
 * lists the exception kinds the call is declared with, the parameter names, and then the arguments
 * in that same order. The template argument gives the reply type to decode, from a bare qint32 or
 * QString up to lists of shared records. None of these methods holds state of its own or checks
 * its arguments, so every value reaches invoke exactly as the caller gave it.
 */
#include "evernote/EDAMNoteStoreClient.h"

using enum EDAMCall::Raises;

// Sends only the token, under the single name authenticationToken, and decodes the reply as a
// shared EDAMSyncState; UserSystem leaves NotFound out of this call's declared exceptions.
std::shared_ptr<EDAMSyncState> EDAMNoteStoreClient::getSyncState(const std::optional<QString>& authenticationToken)
{
    return invoke<std::shared_ptr<EDAMSyncState>>("getSyncState", UserSystem, {"authenticationToken"}, authenticationToken);
}

// Same reply type as getSyncState, but the name list grows to two so that clientMetrics, the
// second name, pairs with the metrics record passed second.
std::shared_ptr<EDAMSyncState> EDAMNoteStoreClient::getSyncStateWithMetrics(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMClientUsageMetrics>& clientMetrics)
{
    return invoke<std::shared_ptr<EDAMSyncState>>("getSyncStateWithMetrics", UserSystem, {"authenticationToken", "clientMetrics"}, authenticationToken, clientMetrics);
}

// Sends four values under four names, matched by position: a call with afterUSN 0, maxEntries 100
// and fullSyncOnly false puts 0, 100 and false second, third and fourth. Nothing here bounds
// maxEntries, so a zero or negative count goes to the service as given.
std::shared_ptr<EDAMSyncChunk> EDAMNoteStoreClient::getSyncChunk(const std::optional<QString>& authenticationToken, qint32 afterUSN, qint32 maxEntries, bool fullSyncOnly)
{
    return invoke<std::shared_ptr<EDAMSyncChunk>>("getSyncChunk", UserSystem, {"authenticationToken", "afterUSN", "maxEntries", "fullSyncOnly"}, authenticationToken, afterUSN, maxEntries, fullSyncOnly);
}

// Decodes the same EDAMSyncChunk as getSyncChunk, but the fourth name is filter and carries a
// shared EDAMSyncChunkFilter in place of the fullSyncOnly flag.
std::shared_ptr<EDAMSyncChunk> EDAMNoteStoreClient::getFilteredSyncChunk(const std::optional<QString>& authenticationToken, qint32 afterUSN, qint32 maxEntries, const std::shared_ptr<EDAMSyncChunkFilter>& filter)
{
    return invoke<std::shared_ptr<EDAMSyncChunk>>("getFilteredSyncChunk", UserSystem, {"authenticationToken", "afterUSN", "maxEntries", "filter"}, authenticationToken, afterUSN, maxEntries, filter);
}

// Differs from getSyncState in two ways: it also sends the linked notebook record, and its Raises
// value adds NotFound.
std::shared_ptr<EDAMSyncState> EDAMNoteStoreClient::getLinkedNotebookSyncState(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMLinkedNotebook>& linkedNotebook)
{
    return invoke<std::shared_ptr<EDAMSyncState>>("getLinkedNotebookSyncState", UserSystemNotFound, {"authenticationToken", "linkedNotebook"}, authenticationToken, linkedNotebook);
}

// The linked notebook sits second, so afterUSN, maxEntries and fullSyncOnly move to the third,
// fourth and fifth places compared with getSyncChunk. The name list is shifted in step; reordering
// one without the other would pair each value with the wrong name.
std::shared_ptr<EDAMSyncChunk> EDAMNoteStoreClient::getLinkedNotebookSyncChunk(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMLinkedNotebook>& linkedNotebook, qint32 afterUSN, qint32 maxEntries, bool fullSyncOnly)
{
    return invoke<std::shared_ptr<EDAMSyncChunk>>("getLinkedNotebookSyncChunk", UserSystemNotFound, {"authenticationToken", "linkedNotebook", "afterUSN", "maxEntries", "fullSyncOnly"}, authenticationToken, linkedNotebook, afterUSN, maxEntries, fullSyncOnly);
}

// Because the reply is a list, the template argument spells out the whole type, QList of shared
// EDAMNotebook, which invoke has to decode.
QList<std::shared_ptr<EDAMNotebook>> EDAMNoteStoreClient::listNotebooks(const std::optional<QString>& authenticationToken)
{
    return invoke<QList<std::shared_ptr<EDAMNotebook>>>("listNotebooks", UserSystem, {"authenticationToken"}, authenticationToken);
}

QList<std::shared_ptr<EDAMNotebook>> EDAMNoteStoreClient::listPublishedBusinessNotebooks(const std::optional<QString>& authenticationToken)
{
    return invoke<QList<std::shared_ptr<EDAMNotebook>>>("listPublishedBusinessNotebooks", UserSystem, {"authenticationToken"}, authenticationToken);
}

// The guid is a std::optional, so a caller can pass no guid at all, which differs from an empty
// QString; this method forwards either one unchanged.
std::shared_ptr<EDAMNotebook> EDAMNoteStoreClient::getNotebook(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    return invoke<std::shared_ptr<EDAMNotebook>>("getNotebook", UserSystemNotFound, {"authenticationToken", "guid"}, authenticationToken, guid);
}

std::shared_ptr<EDAMNotebook> EDAMNoteStoreClient::getDefaultNotebook(const std::optional<QString>& authenticationToken)
{
    return invoke<std::shared_ptr<EDAMNotebook>>("getDefaultNotebook", UserSystem, {"authenticationToken"}, authenticationToken);
}

// Decodes the reply as a shared EDAMNotebook and declares only UserSystem, while updateNotebook
// and expungeNotebook decode a qint32 and also declare NotFound.
std::shared_ptr<EDAMNotebook> EDAMNoteStoreClient::createNotebook(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMNotebook>& notebook)
{
    return invoke<std::shared_ptr<EDAMNotebook>>("createNotebook", UserSystem, {"authenticationToken", "notebook"}, authenticationToken, notebook);
}

qint32 EDAMNoteStoreClient::updateNotebook(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMNotebook>& notebook)
{
    return invoke<qint32>("updateNotebook", UserSystemNotFound, {"authenticationToken", "notebook"}, authenticationToken, notebook);
}

qint32 EDAMNoteStoreClient::expungeNotebook(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    return invoke<qint32>("expungeNotebook", UserSystemNotFound, {"authenticationToken", "guid"}, authenticationToken, guid);
}

// Takes only the token, like listNotebooks and listSearches, and all three declare UserSystem.
QList<std::shared_ptr<EDAMTag>> EDAMNoteStoreClient::listTags(const std::optional<QString>& authenticationToken)
{
    return invoke<QList<std::shared_ptr<EDAMTag>>>("listTags", UserSystem, {"authenticationToken"}, authenticationToken);
}

// Narrows listTags by a notebook guid, which is why NotFound joins the declared exceptions here.
QList<std::shared_ptr<EDAMTag>> EDAMNoteStoreClient::listTagsByNotebook(const std::optional<QString>& authenticationToken, const std::optional<QString>& notebookGuid)
{
    return invoke<QList<std::shared_ptr<EDAMTag>>>("listTagsByNotebook", UserSystemNotFound, {"authenticationToken", "notebookGuid"}, authenticationToken, notebookGuid);
}

std::shared_ptr<EDAMTag> EDAMNoteStoreClient::getTag(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    return invoke<std::shared_ptr<EDAMTag>>("getTag", UserSystemNotFound, {"authenticationToken", "guid"}, authenticationToken, guid);
}

// Unlike createNotebook and createSearch, this create call declares UserSystemNotFound.
std::shared_ptr<EDAMTag> EDAMNoteStoreClient::createTag(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMTag>& tag)
{
    return invoke<std::shared_ptr<EDAMTag>>("createTag", UserSystemNotFound, {"authenticationToken", "tag"}, authenticationToken, tag);
}

qint32 EDAMNoteStoreClient::updateTag(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMTag>& tag)
{
    return invoke<qint32>("updateTag", UserSystemNotFound, {"authenticationToken", "tag"}, authenticationToken, tag);
}

// Calls invoke<void>: the reply carries no value to decode, and the method returns nothing.
void EDAMNoteStoreClient::untagAll(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    invoke<void>("untagAll", UserSystemNotFound, {"authenticationToken", "guid"}, authenticationToken, guid);
}

qint32 EDAMNoteStoreClient::expungeTag(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    return invoke<qint32>("expungeTag", UserSystemNotFound, {"authenticationToken", "guid"}, authenticationToken, guid);
}

// Same shape as listNotebooks and listTags: token only, UserSystem, a list of shared records back.
QList<std::shared_ptr<EDAMSavedSearch>> EDAMNoteStoreClient::listSearches(const std::optional<QString>& authenticationToken)
{
    return invoke<QList<std::shared_ptr<EDAMSavedSearch>>>("listSearches", UserSystem, {"authenticationToken"}, authenticationToken);
}

std::shared_ptr<EDAMSavedSearch> EDAMNoteStoreClient::getSearch(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    return invoke<std::shared_ptr<EDAMSavedSearch>>("getSearch", UserSystemNotFound, {"authenticationToken", "guid"}, authenticationToken, guid);
}

// Declares UserSystem only, while getSearch, updateSearch and expungeSearch add NotFound.
std::shared_ptr<EDAMSavedSearch> EDAMNoteStoreClient::createSearch(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMSavedSearch>& search)
{
    return invoke<std::shared_ptr<EDAMSavedSearch>>("createSearch", UserSystem, {"authenticationToken", "search"}, authenticationToken, search);
}

qint32 EDAMNoteStoreClient::updateSearch(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMSavedSearch>& search)
{
    return invoke<qint32>("updateSearch", UserSystemNotFound, {"authenticationToken", "search"}, authenticationToken, search);
}

qint32 EDAMNoteStoreClient::expungeSearch(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    return invoke<qint32>("expungeSearch", UserSystemNotFound, {"authenticationToken", "guid"}, authenticationToken, guid);
}

// Paging values pass through unchecked: offset 50 with maxNotes 25 are sent third and fourth,
// after the filter record.
std::shared_ptr<EDAMNoteList> EDAMNoteStoreClient::findNotes(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMNoteFilter>& filter, qint32 offset, qint32 maxNotes)
{
    return invoke<std::shared_ptr<EDAMNoteList>>("findNotes", UserSystemNotFound, {"authenticationToken", "filter", "offset", "maxNotes"}, authenticationToken, filter, offset, maxNotes);
}

// Sends the same filter as findNotes plus a note guid, and decodes the reply as a single qint32
// instead of a note list.
qint32 EDAMNoteStoreClient::findNoteOffset(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMNoteFilter>& filter, const std::optional<QString>& guid)
{
    return invoke<qint32>("findNoteOffset", UserSystemNotFound, {"authenticationToken", "filter", "guid"}, authenticationToken, filter, guid);
}

// Five values, with the result spec last; it shares its filter, offset and maxNotes positions with
// findNotes, so the first four names match that call.
std::shared_ptr<EDAMNotesMetadataList> EDAMNoteStoreClient::findNotesMetadata(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMNoteFilter>& filter, qint32 offset, qint32 maxNotes, const std::shared_ptr<EDAMNotesMetadataResultSpec>& resultSpec)
{
    return invoke<std::shared_ptr<EDAMNotesMetadataList>>("findNotesMetadata", UserSystemNotFound, {"authenticationToken", "filter", "offset", "maxNotes", "resultSpec"}, authenticationToken, filter, offset, maxNotes, resultSpec);
}

// The withTrash flag goes third, after the filter record.
std::shared_ptr<EDAMNoteCollectionCounts> EDAMNoteStoreClient::findNoteCounts(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMNoteFilter>& filter, bool withTrash)
{
    return invoke<std::shared_ptr<EDAMNoteCollectionCounts>>("findNoteCounts", UserSystemNotFound, {"authenticationToken", "filter", "withTrash"}, authenticationToken, filter, withTrash);
}

// The four flags are plain bools in fixed positions, so swapping two at a call site still compiles
// but asks for different data. For example, getNote(token, g, true, false, false, false) sends
// withContent true and all three resource flags false.
std::shared_ptr<EDAMNote> EDAMNoteStoreClient::getNote(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid, bool withContent, bool withResourcesData, bool withResourcesRecognition, bool withResourcesAlternateData)
{
    return invoke<std::shared_ptr<EDAMNote>>("getNote", UserSystemNotFound, {"authenticationToken", "guid", "withContent", "withResourcesData", "withResourcesRecognition", "withResourcesAlternateData"}, authenticationToken, guid, withContent, withResourcesData, withResourcesRecognition, withResourcesAlternateData);
}

// Decodes the reply as a shared EDAMLazyMap, where the single-entry getter below decodes a bare
// QString.
std::shared_ptr<EDAMLazyMap> EDAMNoteStoreClient::getNoteApplicationData(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    return invoke<std::shared_ptr<EDAMLazyMap>>("getNoteApplicationData", UserSystemNotFound, {"authenticationToken", "guid"}, authenticationToken, guid);
}

QString EDAMNoteStoreClient::getNoteApplicationDataEntry(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid, const std::optional<QString>& key)
{
    return invoke<QString>("getNoteApplicationDataEntry", UserSystemNotFound, {"authenticationToken", "guid", "key"}, authenticationToken, guid, key);
}

// Key and value are both optional QStrings, so a call that swaps them compiles; the names list
// fixes key third and value fourth.
qint32 EDAMNoteStoreClient::setNoteApplicationDataEntry(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid, const std::optional<QString>& key, const std::optional<QString>& value)
{
    return invoke<qint32>("setNoteApplicationDataEntry", UserSystemNotFound, {"authenticationToken", "guid", "key", "value"}, authenticationToken, guid, key, value);
}

qint32 EDAMNoteStoreClient::unsetNoteApplicationDataEntry(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid, const std::optional<QString>& key)
{
    return invoke<qint32>("unsetNoteApplicationDataEntry", UserSystemNotFound, {"authenticationToken", "guid", "key"}, authenticationToken, guid, key);
}

// Returns the reply decoded as a plain QString, not wrapped in a note record.
QString EDAMNoteStoreClient::getNoteContent(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    return invoke<QString>("getNoteContent", UserSystemNotFound, {"authenticationToken", "guid"}, authenticationToken, guid);
}

QString EDAMNoteStoreClient::getNoteSearchText(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid, bool noteOnly, bool tokenizeForIndexing)
{
    return invoke<QString>("getNoteSearchText", UserSystemNotFound, {"authenticationToken", "guid", "noteOnly", "tokenizeForIndexing"}, authenticationToken, guid, noteOnly, tokenizeForIndexing);
}

QString EDAMNoteStoreClient::getResourceSearchText(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    return invoke<QString>("getResourceSearchText", UserSystemNotFound, {"authenticationToken", "guid"}, authenticationToken, guid);
}

// Decodes the reply as a QStringList.
QStringList EDAMNoteStoreClient::getNoteTagNames(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    return invoke<QStringList>("getNoteTagNames", UserSystemNotFound, {"authenticationToken", "guid"}, authenticationToken, guid);
}

std::shared_ptr<EDAMNote> EDAMNoteStoreClient::createNote(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMNote>& note)
{
    return invoke<std::shared_ptr<EDAMNote>>("createNote", UserSystemNotFound, {"authenticationToken", "note"}, authenticationToken, note);
}

std::shared_ptr<EDAMNote> EDAMNoteStoreClient::updateNote(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMNote>& note)
{
    return invoke<std::shared_ptr<EDAMNote>>("updateNote", UserSystemNotFound, {"authenticationToken", "note"}, authenticationToken, note);
}

// deleteNote and expungeNote below send the same two names and decode the same qint32; only the
// remote method name differs.
qint32 EDAMNoteStoreClient::deleteNote(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    return invoke<qint32>("deleteNote", UserSystemNotFound, {"authenticationToken", "guid"}, authenticationToken, guid);
}

qint32 EDAMNoteStoreClient::expungeNote(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    return invoke<qint32>("expungeNote", UserSystemNotFound, {"authenticationToken", "guid"}, authenticationToken, guid);
}

// The guids travel as one optional QStringList under a single name, not as separate values.
qint32 EDAMNoteStoreClient::expungeNotes(const std::optional<QString>& authenticationToken, const std::optional<QStringList>& noteGuids)
{
    return invoke<qint32>("expungeNotes", UserSystemNotFound, {"authenticationToken", "noteGuids"}, authenticationToken, noteGuids);
}

// Takes only the token and declares UserSystem, unlike the other expunge calls on notes.
qint32 EDAMNoteStoreClient::expungeInactiveNotes(const std::optional<QString>& authenticationToken)
{
    return invoke<qint32>("expungeInactiveNotes", UserSystem, {"authenticationToken"}, authenticationToken);
}

// Both guids have the same type, so their order at the call site is not type-checked; the source
// note is second and the target notebook third.
std::shared_ptr<EDAMNote> EDAMNoteStoreClient::copyNote(const std::optional<QString>& authenticationToken, const std::optional<QString>& noteGuid, const std::optional<QString>& toNotebookGuid)
{
    return invoke<std::shared_ptr<EDAMNote>>("copyNote", UserSystemNotFound, {"authenticationToken", "noteGuid", "toNotebookGuid"}, authenticationToken, noteGuid, toNotebookGuid);
}

QList<std::shared_ptr<EDAMNoteVersionId>> EDAMNoteStoreClient::listNoteVersions(const std::optional<QString>& authenticationToken, const std::optional<QString>& noteGuid)
{
    return invoke<QList<std::shared_ptr<EDAMNoteVersionId>>>("listNoteVersions", UserSystemNotFound, {"authenticationToken", "noteGuid"}, authenticationToken, noteGuid);
}

// Compared with getNote, there is no withContent flag, and a qint32 version number sits third,
// before the three resource flags.
std::shared_ptr<EDAMNote> EDAMNoteStoreClient::getNoteVersion(const std::optional<QString>& authenticationToken, const std::optional<QString>& noteGuid, qint32 updateSequenceNum, bool withResourcesData, bool withResourcesRecognition, bool withResourcesAlternateData)
{
    return invoke<std::shared_ptr<EDAMNote>>("getNoteVersion", UserSystemNotFound, {"authenticationToken", "noteGuid", "updateSequenceNum", "withResourcesData", "withResourcesRecognition", "withResourcesAlternateData"}, authenticationToken, noteGuid, updateSequenceNum, withResourcesData, withResourcesRecognition, withResourcesAlternateData);
}

// Four flags follow the guid here, withAttributes among them; getResourceByHash has only three and
// leaves withAttributes out.
std::shared_ptr<EDAMResource> EDAMNoteStoreClient::getResource(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid, bool withData, bool withRecognition, bool withAttributes, bool withAlternateData)
{
    return invoke<std::shared_ptr<EDAMResource>>("getResource", UserSystemNotFound, {"authenticationToken", "guid", "withData", "withRecognition", "withAttributes", "withAlternateData"}, authenticationToken, guid, withData, withRecognition, withAttributes, withAlternateData);
}

std::shared_ptr<EDAMLazyMap> EDAMNoteStoreClient::getResourceApplicationData(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    return invoke<std::shared_ptr<EDAMLazyMap>>("getResourceApplicationData", UserSystemNotFound, {"authenticationToken", "guid"}, authenticationToken, guid);
}

// Same names and exceptions as getNoteApplicationDataEntry; only the remote method name differs.
QString EDAMNoteStoreClient::getResourceApplicationDataEntry(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid, const std::optional<QString>& key)
{
    return invoke<QString>("getResourceApplicationDataEntry", UserSystemNotFound, {"authenticationToken", "guid", "key"}, authenticationToken, guid, key);
}

qint32 EDAMNoteStoreClient::setResourceApplicationDataEntry(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid, const std::optional<QString>& key, const std::optional<QString>& value)
{
    return invoke<qint32>("setResourceApplicationDataEntry", UserSystemNotFound, {"authenticationToken", "guid", "key", "value"}, authenticationToken, guid, key, value);
}

qint32 EDAMNoteStoreClient::unsetResourceApplicationDataEntry(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid, const std::optional<QString>& key)
{
    return invoke<qint32>("unsetResourceApplicationDataEntry", UserSystemNotFound, {"authenticationToken", "guid", "key"}, authenticationToken, guid, key);
}

// Sends a whole resource record and decodes a qint32.
qint32 EDAMNoteStoreClient::updateResource(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMResource>& resource)
{
    return invoke<qint32>("updateResource", UserSystemNotFound, {"authenticationToken", "resource"}, authenticationToken, resource);
}

// The reply is decoded as raw QByteArray bytes, as it is for getResourceRecognition and
// getResourceAlternateData.
QByteArray EDAMNoteStoreClient::getResourceData(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    return invoke<QByteArray>("getResourceData", UserSystemNotFound, {"authenticationToken", "guid"}, authenticationToken, guid);
}

// The resource is found by note guid plus an optional QByteArray hash instead of by its own guid.
std::shared_ptr<EDAMResource> EDAMNoteStoreClient::getResourceByHash(const std::optional<QString>& authenticationToken, const std::optional<QString>& noteGuid, const std::optional<QByteArray>& contentHash, bool withData, bool withRecognition, bool withAlternateData)
{
    return invoke<std::shared_ptr<EDAMResource>>("getResourceByHash", UserSystemNotFound, {"authenticationToken", "noteGuid", "contentHash", "withData", "withRecognition", "withAlternateData"}, authenticationToken, noteGuid, contentHash, withData, withRecognition, withAlternateData);
}

QByteArray EDAMNoteStoreClient::getResourceRecognition(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    return invoke<QByteArray>("getResourceRecognition", UserSystemNotFound, {"authenticationToken", "guid"}, authenticationToken, guid);
}

QByteArray EDAMNoteStoreClient::getResourceAlternateData(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    return invoke<QByteArray>("getResourceAlternateData", UserSystemNotFound, {"authenticationToken", "guid"}, authenticationToken, guid);
}

// Returns only the attributes record, decoded as a shared EDAMResourceAttributes.
std::shared_ptr<EDAMResourceAttributes> EDAMNoteStoreClient::getResourceAttributes(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    return invoke<std::shared_ptr<EDAMResourceAttributes>>("getResourceAttributes", UserSystemNotFound, {"authenticationToken", "guid"}, authenticationToken, guid);
}

// Takes no authentication token: the first name is userId, a qint32, followed by the public URI.
// SystemNotFound makes this the only call in the file whose declared exceptions leave out User.
std::shared_ptr<EDAMNotebook> EDAMNoteStoreClient::getPublicNotebook(qint32 userId, const std::optional<QString>& publicUri)
{
    return invoke<std::shared_ptr<EDAMNotebook>>("getPublicNotebook", SystemNotFound, {"userId", "publicUri"}, userId, publicUri);
}

// From here through authenticateToSharedNote every call declares UserNotFoundSystem, whose order
// differs from UserSystemNotFound; a new call in this group should copy the enumerator from its
// neighbours.
std::shared_ptr<EDAMSharedNotebook> EDAMNoteStoreClient::createSharedNotebook(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMSharedNotebook>& sharedNotebook)
{
    return invoke<std::shared_ptr<EDAMSharedNotebook>>("createSharedNotebook", UserNotFoundSystem, {"authenticationToken", "sharedNotebook"}, authenticationToken, sharedNotebook);
}

// Adds an optional message as the third value, after the shared notebook record.
std::shared_ptr<EDAMSharedNotebook> EDAMNoteStoreClient::shareNotebook(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMSharedNotebook>& sharedNotebook, const std::optional<QString>& message)
{
    return invoke<std::shared_ptr<EDAMSharedNotebook>>("shareNotebook", UserNotFoundSystem, {"authenticationToken", "sharedNotebook", "message"}, authenticationToken, sharedNotebook, message);
}

qint32 EDAMNoteStoreClient::updateSharedNotebook(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMSharedNotebook>& sharedNotebook)
{
    return invoke<qint32>("updateSharedNotebook", UserNotFoundSystem, {"authenticationToken", "sharedNotebook"}, authenticationToken, sharedNotebook);
}

// The shared notebook is named by a qint64 id, not by a guid string.
qint32 EDAMNoteStoreClient::setSharedNotebookRecipientSettings(const std::optional<QString>& authenticationToken, qint64 sharedNotebookId, const std::shared_ptr<EDAMSharedNotebookRecipientSettings>& recipientSettings)
{
    return invoke<qint32>("setSharedNotebookRecipientSettings", UserNotFoundSystem, {"authenticationToken", "sharedNotebookId", "recipientSettings"}, authenticationToken, sharedNotebookId, recipientSettings);
}

// Recipients go as one optional QStringList, fourth, under the name recipients.
qint32 EDAMNoteStoreClient::sendMessageToSharedNotebookMembers(const std::optional<QString>& authenticationToken, const std::optional<QString>& notebookGuid, const std::optional<QString>& messageText, const std::optional<QStringList>& recipients)
{
    return invoke<qint32>("sendMessageToSharedNotebookMembers", UserNotFoundSystem, {"authenticationToken", "notebookGuid", "messageText", "recipients"}, authenticationToken, notebookGuid, messageText, recipients);
}

QList<std::shared_ptr<EDAMSharedNotebook>> EDAMNoteStoreClient::listSharedNotebooks(const std::optional<QString>& authenticationToken)
{
    return invoke<QList<std::shared_ptr<EDAMSharedNotebook>>>("listSharedNotebooks", UserNotFoundSystem, {"authenticationToken"}, authenticationToken);
}

// The ids travel as one optional list of qint64 under a single name.
qint32 EDAMNoteStoreClient::expungeSharedNotebooks(const std::optional<QString>& authenticationToken, const std::optional<QList<qint64>>& sharedNotebookIds)
{
    return invoke<qint32>("expungeSharedNotebooks", UserNotFoundSystem, {"authenticationToken", "sharedNotebookIds"}, authenticationToken, sharedNotebookIds);
}

std::shared_ptr<EDAMLinkedNotebook> EDAMNoteStoreClient::createLinkedNotebook(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMLinkedNotebook>& linkedNotebook)
{
    return invoke<std::shared_ptr<EDAMLinkedNotebook>>("createLinkedNotebook", UserNotFoundSystem, {"authenticationToken", "linkedNotebook"}, authenticationToken, linkedNotebook);
}

qint32 EDAMNoteStoreClient::updateLinkedNotebook(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMLinkedNotebook>& linkedNotebook)
{
    return invoke<qint32>("updateLinkedNotebook", UserNotFoundSystem, {"authenticationToken", "linkedNotebook"}, authenticationToken, linkedNotebook);
}

QList<std::shared_ptr<EDAMLinkedNotebook>> EDAMNoteStoreClient::listLinkedNotebooks(const std::optional<QString>& authenticationToken)
{
    return invoke<QList<std::shared_ptr<EDAMLinkedNotebook>>>("listLinkedNotebooks", UserNotFoundSystem, {"authenticationToken"}, authenticationToken);
}

qint32 EDAMNoteStoreClient::expungeLinkedNotebook(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    return invoke<qint32>("expungeLinkedNotebook", UserNotFoundSystem, {"authenticationToken", "guid"}, authenticationToken, guid);
}

// The authentication token comes second here, after the share key, and the name list follows that
// order, so this call cannot be wrapped as if the token were always first.
std::shared_ptr<EDAMAuthenticationResult> EDAMNoteStoreClient::authenticateToSharedNotebook(const std::optional<QString>& shareKeyOrGlobalId, const std::optional<QString>& authenticationToken)
{
    return invoke<std::shared_ptr<EDAMAuthenticationResult>>("authenticateToSharedNotebook", UserNotFoundSystem, {"shareKeyOrGlobalId", "authenticationToken"}, shareKeyOrGlobalId, authenticationToken);
}

// Sends only the token, and the reply comes back as a shared EDAMSharedNotebook.
std::shared_ptr<EDAMSharedNotebook> EDAMNoteStoreClient::getSharedNotebookByAuth(const std::optional<QString>& authenticationToken)
{
    return invoke<std::shared_ptr<EDAMSharedNotebook>>("getSharedNotebookByAuth", UserNotFoundSystem, {"authenticationToken"}, authenticationToken);
}

// A void call: the email parameters record is sent, and nothing is decoded back.
void EDAMNoteStoreClient::emailNote(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMNoteEmailParameters>& parameters)
{
    invoke<void>("emailNote", UserNotFoundSystem, {"authenticationToken", "parameters"}, authenticationToken, parameters);
}

// Returns the reply as a QString; stopSharingNote below sends the same two names through
// invoke<void>.
QString EDAMNoteStoreClient::shareNote(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    return invoke<QString>("shareNote", UserNotFoundSystem, {"authenticationToken", "guid"}, authenticationToken, guid);
}

void EDAMNoteStoreClient::stopSharingNote(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    invoke<void>("stopSharingNote", UserNotFoundSystem, {"authenticationToken", "guid"}, authenticationToken, guid);
}

// The token comes third, after the note guid and the note key, mirroring
// authenticateToSharedNotebook, where it also follows the other arguments.
std::shared_ptr<EDAMAuthenticationResult> EDAMNoteStoreClient::authenticateToSharedNote(const std::optional<QString>& guid, const std::optional<QString>& noteKey, const std::optional<QString>& authenticationToken)
{
    return invoke<std::shared_ptr<EDAMAuthenticationResult>>("authenticateToSharedNote", UserNotFoundSystem, {"guid", "noteKey", "authenticationToken"}, guid, noteKey, authenticationToken);
}

// Goes back to UserSystemNotFound and sends two records, the query and the result spec, after the
// token.
std::shared_ptr<EDAMRelatedResult> EDAMNoteStoreClient::findRelated(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMRelatedQuery>& query, const std::shared_ptr<EDAMRelatedResultSpec>& resultSpec)
{
    return invoke<std::shared_ptr<EDAMRelatedResult>>("findRelated", UserSystemNotFound, {"authenticationToken", "query", "resultSpec"}, authenticationToken, query, resultSpec);
}

// Declares only UserSystem, with the query record as the second and last value.
std::shared_ptr<EDAMBusinessQueryResult> EDAMNoteStoreClient::findInBusiness(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMBusinessQuery>& query)
{
    return invoke<std::shared_ptr<EDAMBusinessQueryResult>>("findInBusiness", UserSystem, {"authenticationToken", "query"}, authenticationToken, query);
}
