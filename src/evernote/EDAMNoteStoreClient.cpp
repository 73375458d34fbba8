#include "evernote/EDAMNoteStoreClient.h"

#include "evernote/EDAMCall.h"

using namespace EDAMCall;

EDAMNoteStoreClient::EDAMNoteStoreClient(std::shared_ptr<ThriftProtocol> protocol) : EDAMNoteStoreClient(protocol, protocol)
{
}

EDAMNoteStoreClient::EDAMNoteStoreClient(std::shared_ptr<ThriftProtocol> inProtocol, std::shared_ptr<ThriftProtocol> outProtocol)
    : m_inProtocol(std::move(inProtocol)), m_outProtocol(std::move(outProtocol))
{
}

std::shared_ptr<EDAMSyncState> EDAMNoteStoreClient::getSyncState(const std::optional<QString>& authenticationToken)
{
    const QString callName = QStringLiteral("getSyncState");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMSyncState::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass())});
    return recordResult<EDAMSyncState>(callName, reply);
}

std::shared_ptr<EDAMSyncState> EDAMNoteStoreClient::getSyncStateWithMetrics(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMClientUsageMetrics>& clientMetrics)
{
    const QString callName = QStringLiteral("getSyncStateWithMetrics");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argStruct(2, "clientMetrics", clientMetrics)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMSyncState::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass())});
    return recordResult<EDAMSyncState>(callName, reply);
}

std::shared_ptr<EDAMSyncChunk> EDAMNoteStoreClient::getSyncChunk(const std::optional<QString>& authenticationToken, qint32 afterUSN, qint32 maxEntries, bool fullSyncOnly)
{
    const QString callName = QStringLiteral("getSyncChunk");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argInt32(2, "afterUSN", afterUSN),
                 argInt32(3, "maxEntries", maxEntries),
                 argBool(4, "fullSyncOnly", fullSyncOnly)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMSyncChunk::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass())});
    return recordResult<EDAMSyncChunk>(callName, reply);
}

std::shared_ptr<EDAMSyncChunk> EDAMNoteStoreClient::getFilteredSyncChunk(const std::optional<QString>& authenticationToken, qint32 afterUSN, qint32 maxEntries, const std::shared_ptr<EDAMSyncChunkFilter>& filter)
{
    const QString callName = QStringLiteral("getFilteredSyncChunk");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argInt32(2, "afterUSN", afterUSN),
                 argInt32(3, "maxEntries", maxEntries),
                 argStruct(4, "filter", filter)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMSyncChunk::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass())});
    return recordResult<EDAMSyncChunk>(callName, reply);
}

std::shared_ptr<EDAMSyncState> EDAMNoteStoreClient::getLinkedNotebookSyncState(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMLinkedNotebook>& linkedNotebook)
{
    const QString callName = QStringLiteral("getLinkedNotebookSyncState");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argStruct(2, "linkedNotebook", linkedNotebook)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMSyncState::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return recordResult<EDAMSyncState>(callName, reply);
}

std::shared_ptr<EDAMSyncChunk> EDAMNoteStoreClient::getLinkedNotebookSyncChunk(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMLinkedNotebook>& linkedNotebook, qint32 afterUSN, qint32 maxEntries, bool fullSyncOnly)
{
    const QString callName = QStringLiteral("getLinkedNotebookSyncChunk");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argStruct(2, "linkedNotebook", linkedNotebook),
                 argInt32(3, "afterUSN", afterUSN),
                 argInt32(4, "maxEntries", maxEntries),
                 argBool(5, "fullSyncOnly", fullSyncOnly)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMSyncChunk::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return recordResult<EDAMSyncChunk>(callName, reply);
}

QList<std::shared_ptr<EDAMNotebook>> EDAMNoteStoreClient::listNotebooks(const std::optional<QString>& authenticationToken)
{
    const QString callName = QStringLiteral("listNotebooks");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken)},
                {resultField(TSFieldTypeList, TSFieldTypeStruct, &EDAMNotebook::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass())});
    return recordListResult<EDAMNotebook>(callName, reply);
}

QList<std::shared_ptr<EDAMNotebook>> EDAMNoteStoreClient::listPublishedBusinessNotebooks(const std::optional<QString>& authenticationToken)
{
    const QString callName = QStringLiteral("listPublishedBusinessNotebooks");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken)},
                {resultField(TSFieldTypeList, TSFieldTypeStruct, &EDAMNotebook::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass())});
    return recordListResult<EDAMNotebook>(callName, reply);
}

std::shared_ptr<EDAMNotebook> EDAMNoteStoreClient::getNotebook(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    const QString callName = QStringLiteral("getNotebook");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "guid", guid)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMNotebook::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return recordResult<EDAMNotebook>(callName, reply);
}

std::shared_ptr<EDAMNotebook> EDAMNoteStoreClient::getDefaultNotebook(const std::optional<QString>& authenticationToken)
{
    const QString callName = QStringLiteral("getDefaultNotebook");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMNotebook::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass())});
    return recordResult<EDAMNotebook>(callName, reply);
}

std::shared_ptr<EDAMNotebook> EDAMNoteStoreClient::createNotebook(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMNotebook>& notebook)
{
    const QString callName = QStringLiteral("createNotebook");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argStruct(2, "notebook", notebook)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMNotebook::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass())});
    return recordResult<EDAMNotebook>(callName, reply);
}

qint32 EDAMNoteStoreClient::updateNotebook(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMNotebook>& notebook)
{
    const QString callName = QStringLiteral("updateNotebook");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argStruct(2, "notebook", notebook)},
                {resultField(TSFieldTypeInt32),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return intResult(callName, reply);
}

qint32 EDAMNoteStoreClient::expungeNotebook(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    const QString callName = QStringLiteral("expungeNotebook");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "guid", guid)},
                {resultField(TSFieldTypeInt32),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return intResult(callName, reply);
}

QList<std::shared_ptr<EDAMTag>> EDAMNoteStoreClient::listTags(const std::optional<QString>& authenticationToken)
{
    const QString callName = QStringLiteral("listTags");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken)},
                {resultField(TSFieldTypeList, TSFieldTypeStruct, &EDAMTag::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass())});
    return recordListResult<EDAMTag>(callName, reply);
}

QList<std::shared_ptr<EDAMTag>> EDAMNoteStoreClient::listTagsByNotebook(const std::optional<QString>& authenticationToken, const std::optional<QString>& notebookGuid)
{
    const QString callName = QStringLiteral("listTagsByNotebook");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "notebookGuid", notebookGuid)},
                {resultField(TSFieldTypeList, TSFieldTypeStruct, &EDAMTag::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return recordListResult<EDAMTag>(callName, reply);
}

std::shared_ptr<EDAMTag> EDAMNoteStoreClient::getTag(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    const QString callName = QStringLiteral("getTag");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "guid", guid)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMTag::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return recordResult<EDAMTag>(callName, reply);
}

std::shared_ptr<EDAMTag> EDAMNoteStoreClient::createTag(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMTag>& tag)
{
    const QString callName = QStringLiteral("createTag");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argStruct(2, "tag", tag)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMTag::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return recordResult<EDAMTag>(callName, reply);
}

qint32 EDAMNoteStoreClient::updateTag(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMTag>& tag)
{
    const QString callName = QStringLiteral("updateTag");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argStruct(2, "tag", tag)},
                {resultField(TSFieldTypeInt32),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return intResult(callName, reply);
}

void EDAMNoteStoreClient::untagAll(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    call(*m_inProtocol, *m_outProtocol, QStringLiteral("untagAll"),
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "guid", guid)},
                {exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
}

qint32 EDAMNoteStoreClient::expungeTag(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    const QString callName = QStringLiteral("expungeTag");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "guid", guid)},
                {resultField(TSFieldTypeInt32),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return intResult(callName, reply);
}

QList<std::shared_ptr<EDAMSavedSearch>> EDAMNoteStoreClient::listSearches(const std::optional<QString>& authenticationToken)
{
    const QString callName = QStringLiteral("listSearches");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken)},
                {resultField(TSFieldTypeList, TSFieldTypeStruct, &EDAMSavedSearch::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass())});
    return recordListResult<EDAMSavedSearch>(callName, reply);
}

std::shared_ptr<EDAMSavedSearch> EDAMNoteStoreClient::getSearch(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    const QString callName = QStringLiteral("getSearch");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "guid", guid)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMSavedSearch::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return recordResult<EDAMSavedSearch>(callName, reply);
}

std::shared_ptr<EDAMSavedSearch> EDAMNoteStoreClient::createSearch(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMSavedSearch>& search)
{
    const QString callName = QStringLiteral("createSearch");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argStruct(2, "search", search)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMSavedSearch::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass())});
    return recordResult<EDAMSavedSearch>(callName, reply);
}

qint32 EDAMNoteStoreClient::updateSearch(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMSavedSearch>& search)
{
    const QString callName = QStringLiteral("updateSearch");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argStruct(2, "search", search)},
                {resultField(TSFieldTypeInt32),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return intResult(callName, reply);
}

qint32 EDAMNoteStoreClient::expungeSearch(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    const QString callName = QStringLiteral("expungeSearch");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "guid", guid)},
                {resultField(TSFieldTypeInt32),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return intResult(callName, reply);
}

std::shared_ptr<EDAMNoteList> EDAMNoteStoreClient::findNotes(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMNoteFilter>& filter, qint32 offset, qint32 maxNotes)
{
    const QString callName = QStringLiteral("findNotes");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argStruct(2, "filter", filter),
                 argInt32(3, "offset", offset),
                 argInt32(4, "maxNotes", maxNotes)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMNoteList::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return recordResult<EDAMNoteList>(callName, reply);
}

qint32 EDAMNoteStoreClient::findNoteOffset(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMNoteFilter>& filter, const std::optional<QString>& guid)
{
    const QString callName = QStringLiteral("findNoteOffset");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argStruct(2, "filter", filter),
                 argString(3, "guid", guid)},
                {resultField(TSFieldTypeInt32),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return intResult(callName, reply);
}

std::shared_ptr<EDAMNotesMetadataList> EDAMNoteStoreClient::findNotesMetadata(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMNoteFilter>& filter, qint32 offset, qint32 maxNotes, const std::shared_ptr<EDAMNotesMetadataResultSpec>& resultSpec)
{
    const QString callName = QStringLiteral("findNotesMetadata");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argStruct(2, "filter", filter),
                 argInt32(3, "offset", offset),
                 argInt32(4, "maxNotes", maxNotes),
                 argStruct(5, "resultSpec", resultSpec)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMNotesMetadataList::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return recordResult<EDAMNotesMetadataList>(callName, reply);
}

std::shared_ptr<EDAMNoteCollectionCounts> EDAMNoteStoreClient::findNoteCounts(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMNoteFilter>& filter, bool withTrash)
{
    const QString callName = QStringLiteral("findNoteCounts");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argStruct(2, "filter", filter),
                 argBool(3, "withTrash", withTrash)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMNoteCollectionCounts::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return recordResult<EDAMNoteCollectionCounts>(callName, reply);
}

std::shared_ptr<EDAMNote> EDAMNoteStoreClient::getNote(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid, bool withContent, bool withResourcesData, bool withResourcesRecognition, bool withResourcesAlternateData)
{
    const QString callName = QStringLiteral("getNote");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "guid", guid),
                 argBool(3, "withContent", withContent),
                 argBool(4, "withResourcesData", withResourcesData),
                 argBool(5, "withResourcesRecognition", withResourcesRecognition),
                 argBool(6, "withResourcesAlternateData", withResourcesAlternateData)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMNote::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return recordResult<EDAMNote>(callName, reply);
}

std::shared_ptr<EDAMLazyMap> EDAMNoteStoreClient::getNoteApplicationData(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    const QString callName = QStringLiteral("getNoteApplicationData");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "guid", guid)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMLazyMap::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return recordResult<EDAMLazyMap>(callName, reply);
}

QString EDAMNoteStoreClient::getNoteApplicationDataEntry(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid, const std::optional<QString>& key)
{
    const QString callName = QStringLiteral("getNoteApplicationDataEntry");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "guid", guid),
                 argString(3, "key", key)},
                {resultField(TSFieldTypeString),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return stringResult(callName, reply);
}

qint32 EDAMNoteStoreClient::setNoteApplicationDataEntry(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid, const std::optional<QString>& key, const std::optional<QString>& value)
{
    const QString callName = QStringLiteral("setNoteApplicationDataEntry");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "guid", guid),
                 argString(3, "key", key),
                 argString(4, "value", value)},
                {resultField(TSFieldTypeInt32),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return intResult(callName, reply);
}

qint32 EDAMNoteStoreClient::unsetNoteApplicationDataEntry(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid, const std::optional<QString>& key)
{
    const QString callName = QStringLiteral("unsetNoteApplicationDataEntry");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "guid", guid),
                 argString(3, "key", key)},
                {resultField(TSFieldTypeInt32),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return intResult(callName, reply);
}

QString EDAMNoteStoreClient::getNoteContent(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    const QString callName = QStringLiteral("getNoteContent");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "guid", guid)},
                {resultField(TSFieldTypeString),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return stringResult(callName, reply);
}

QString EDAMNoteStoreClient::getNoteSearchText(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid, bool noteOnly, bool tokenizeForIndexing)
{
    const QString callName = QStringLiteral("getNoteSearchText");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "guid", guid),
                 argBool(3, "noteOnly", noteOnly),
                 argBool(4, "tokenizeForIndexing", tokenizeForIndexing)},
                {resultField(TSFieldTypeString),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return stringResult(callName, reply);
}

QString EDAMNoteStoreClient::getResourceSearchText(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    const QString callName = QStringLiteral("getResourceSearchText");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "guid", guid)},
                {resultField(TSFieldTypeString),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return stringResult(callName, reply);
}

QStringList EDAMNoteStoreClient::getNoteTagNames(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    const QString callName = QStringLiteral("getNoteTagNames");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "guid", guid)},
                {resultField(TSFieldTypeList, TSFieldTypeString),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return stringListResult(callName, reply);
}

std::shared_ptr<EDAMNote> EDAMNoteStoreClient::createNote(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMNote>& note)
{
    const QString callName = QStringLiteral("createNote");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argStruct(2, "note", note)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMNote::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return recordResult<EDAMNote>(callName, reply);
}

std::shared_ptr<EDAMNote> EDAMNoteStoreClient::updateNote(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMNote>& note)
{
    const QString callName = QStringLiteral("updateNote");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argStruct(2, "note", note)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMNote::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return recordResult<EDAMNote>(callName, reply);
}

qint32 EDAMNoteStoreClient::deleteNote(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    const QString callName = QStringLiteral("deleteNote");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "guid", guid)},
                {resultField(TSFieldTypeInt32),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return intResult(callName, reply);
}

qint32 EDAMNoteStoreClient::expungeNote(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    const QString callName = QStringLiteral("expungeNote");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "guid", guid)},
                {resultField(TSFieldTypeInt32),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return intResult(callName, reply);
}

qint32 EDAMNoteStoreClient::expungeNotes(const std::optional<QString>& authenticationToken, const std::optional<QStringList>& noteGuids)
{
    const QString callName = QStringLiteral("expungeNotes");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argStringList(2, "noteGuids", noteGuids)},
                {resultField(TSFieldTypeInt32),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return intResult(callName, reply);
}

qint32 EDAMNoteStoreClient::expungeInactiveNotes(const std::optional<QString>& authenticationToken)
{
    const QString callName = QStringLiteral("expungeInactiveNotes");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken)},
                {resultField(TSFieldTypeInt32),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass())});
    return intResult(callName, reply);
}

std::shared_ptr<EDAMNote> EDAMNoteStoreClient::copyNote(const std::optional<QString>& authenticationToken, const std::optional<QString>& noteGuid, const std::optional<QString>& toNotebookGuid)
{
    const QString callName = QStringLiteral("copyNote");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "noteGuid", noteGuid),
                 argString(3, "toNotebookGuid", toNotebookGuid)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMNote::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return recordResult<EDAMNote>(callName, reply);
}

QList<std::shared_ptr<EDAMNoteVersionId>> EDAMNoteStoreClient::listNoteVersions(const std::optional<QString>& authenticationToken, const std::optional<QString>& noteGuid)
{
    const QString callName = QStringLiteral("listNoteVersions");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "noteGuid", noteGuid)},
                {resultField(TSFieldTypeList, TSFieldTypeStruct, &EDAMNoteVersionId::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return recordListResult<EDAMNoteVersionId>(callName, reply);
}

std::shared_ptr<EDAMNote> EDAMNoteStoreClient::getNoteVersion(const std::optional<QString>& authenticationToken, const std::optional<QString>& noteGuid, qint32 updateSequenceNum, bool withResourcesData, bool withResourcesRecognition, bool withResourcesAlternateData)
{
    const QString callName = QStringLiteral("getNoteVersion");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "noteGuid", noteGuid),
                 argInt32(3, "updateSequenceNum", updateSequenceNum),
                 argBool(4, "withResourcesData", withResourcesData),
                 argBool(5, "withResourcesRecognition", withResourcesRecognition),
                 argBool(6, "withResourcesAlternateData", withResourcesAlternateData)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMNote::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return recordResult<EDAMNote>(callName, reply);
}

std::shared_ptr<EDAMResource> EDAMNoteStoreClient::getResource(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid, bool withData, bool withRecognition, bool withAttributes, bool withAlternateData)
{
    const QString callName = QStringLiteral("getResource");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "guid", guid),
                 argBool(3, "withData", withData),
                 argBool(4, "withRecognition", withRecognition),
                 argBool(5, "withAttributes", withAttributes),
                 argBool(6, "withAlternateData", withAlternateData)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMResource::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return recordResult<EDAMResource>(callName, reply);
}

std::shared_ptr<EDAMLazyMap> EDAMNoteStoreClient::getResourceApplicationData(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    const QString callName = QStringLiteral("getResourceApplicationData");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "guid", guid)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMLazyMap::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return recordResult<EDAMLazyMap>(callName, reply);
}

QString EDAMNoteStoreClient::getResourceApplicationDataEntry(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid, const std::optional<QString>& key)
{
    const QString callName = QStringLiteral("getResourceApplicationDataEntry");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "guid", guid),
                 argString(3, "key", key)},
                {resultField(TSFieldTypeString),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return stringResult(callName, reply);
}

qint32 EDAMNoteStoreClient::setResourceApplicationDataEntry(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid, const std::optional<QString>& key, const std::optional<QString>& value)
{
    const QString callName = QStringLiteral("setResourceApplicationDataEntry");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "guid", guid),
                 argString(3, "key", key),
                 argString(4, "value", value)},
                {resultField(TSFieldTypeInt32),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return intResult(callName, reply);
}

qint32 EDAMNoteStoreClient::unsetResourceApplicationDataEntry(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid, const std::optional<QString>& key)
{
    const QString callName = QStringLiteral("unsetResourceApplicationDataEntry");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "guid", guid),
                 argString(3, "key", key)},
                {resultField(TSFieldTypeInt32),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return intResult(callName, reply);
}

qint32 EDAMNoteStoreClient::updateResource(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMResource>& resource)
{
    const QString callName = QStringLiteral("updateResource");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argStruct(2, "resource", resource)},
                {resultField(TSFieldTypeInt32),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return intResult(callName, reply);
}

QByteArray EDAMNoteStoreClient::getResourceData(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    const QString callName = QStringLiteral("getResourceData");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "guid", guid)},
                {resultField(TSFieldTypeBinary),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return binaryResult(callName, reply);
}

std::shared_ptr<EDAMResource> EDAMNoteStoreClient::getResourceByHash(const std::optional<QString>& authenticationToken, const std::optional<QString>& noteGuid, const std::optional<QByteArray>& contentHash, bool withData, bool withRecognition, bool withAlternateData)
{
    const QString callName = QStringLiteral("getResourceByHash");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "noteGuid", noteGuid),
                 argBinary(3, "contentHash", contentHash),
                 argBool(4, "withData", withData),
                 argBool(5, "withRecognition", withRecognition),
                 argBool(6, "withAlternateData", withAlternateData)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMResource::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return recordResult<EDAMResource>(callName, reply);
}

QByteArray EDAMNoteStoreClient::getResourceRecognition(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    const QString callName = QStringLiteral("getResourceRecognition");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "guid", guid)},
                {resultField(TSFieldTypeBinary),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return binaryResult(callName, reply);
}

QByteArray EDAMNoteStoreClient::getResourceAlternateData(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    const QString callName = QStringLiteral("getResourceAlternateData");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "guid", guid)},
                {resultField(TSFieldTypeBinary),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return binaryResult(callName, reply);
}

std::shared_ptr<EDAMResourceAttributes> EDAMNoteStoreClient::getResourceAttributes(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    const QString callName = QStringLiteral("getResourceAttributes");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "guid", guid)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMResourceAttributes::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return recordResult<EDAMResourceAttributes>(callName, reply);
}

std::shared_ptr<EDAMNotebook> EDAMNoteStoreClient::getPublicNotebook(qint32 userId, const std::optional<QString>& publicUri)
{
    const QString callName = QStringLiteral("getPublicNotebook");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argInt32(1, "userId", userId),
                 argString(2, "publicUri", publicUri)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMNotebook::staticClass()),
                 exceptionField(1, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(2, "notFoundException", EDAMNotFoundException::staticClass())});
    return recordResult<EDAMNotebook>(callName, reply);
}

std::shared_ptr<EDAMSharedNotebook> EDAMNoteStoreClient::createSharedNotebook(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMSharedNotebook>& sharedNotebook)
{
    const QString callName = QStringLiteral("createSharedNotebook");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argStruct(2, "sharedNotebook", sharedNotebook)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMSharedNotebook::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "notFoundException", EDAMNotFoundException::staticClass()),
                 exceptionField(3, "systemException", EDAMSystemException::staticClass())});
    return recordResult<EDAMSharedNotebook>(callName, reply);
}

std::shared_ptr<EDAMSharedNotebook> EDAMNoteStoreClient::shareNotebook(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMSharedNotebook>& sharedNotebook, const std::optional<QString>& message)
{
    const QString callName = QStringLiteral("shareNotebook");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argStruct(2, "sharedNotebook", sharedNotebook),
                 argString(3, "message", message)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMSharedNotebook::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "notFoundException", EDAMNotFoundException::staticClass()),
                 exceptionField(3, "systemException", EDAMSystemException::staticClass())});
    return recordResult<EDAMSharedNotebook>(callName, reply);
}

qint32 EDAMNoteStoreClient::updateSharedNotebook(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMSharedNotebook>& sharedNotebook)
{
    const QString callName = QStringLiteral("updateSharedNotebook");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argStruct(2, "sharedNotebook", sharedNotebook)},
                {resultField(TSFieldTypeInt32),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "notFoundException", EDAMNotFoundException::staticClass()),
                 exceptionField(3, "systemException", EDAMSystemException::staticClass())});
    return intResult(callName, reply);
}

qint32 EDAMNoteStoreClient::setSharedNotebookRecipientSettings(const std::optional<QString>& authenticationToken, qint64 sharedNotebookId, const std::shared_ptr<EDAMSharedNotebookRecipientSettings>& recipientSettings)
{
    const QString callName = QStringLiteral("setSharedNotebookRecipientSettings");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argInt64(2, "sharedNotebookId", sharedNotebookId),
                 argStruct(3, "recipientSettings", recipientSettings)},
                {resultField(TSFieldTypeInt32),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "notFoundException", EDAMNotFoundException::staticClass()),
                 exceptionField(3, "systemException", EDAMSystemException::staticClass())});
    return intResult(callName, reply);
}

qint32 EDAMNoteStoreClient::sendMessageToSharedNotebookMembers(const std::optional<QString>& authenticationToken, const std::optional<QString>& notebookGuid, const std::optional<QString>& messageText, const std::optional<QStringList>& recipients)
{
    const QString callName = QStringLiteral("sendMessageToSharedNotebookMembers");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "notebookGuid", notebookGuid),
                 argString(3, "messageText", messageText),
                 argStringList(4, "recipients", recipients)},
                {resultField(TSFieldTypeInt32),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "notFoundException", EDAMNotFoundException::staticClass()),
                 exceptionField(3, "systemException", EDAMSystemException::staticClass())});
    return intResult(callName, reply);
}

QList<std::shared_ptr<EDAMSharedNotebook>> EDAMNoteStoreClient::listSharedNotebooks(const std::optional<QString>& authenticationToken)
{
    const QString callName = QStringLiteral("listSharedNotebooks");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken)},
                {resultField(TSFieldTypeList, TSFieldTypeStruct, &EDAMSharedNotebook::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "notFoundException", EDAMNotFoundException::staticClass()),
                 exceptionField(3, "systemException", EDAMSystemException::staticClass())});
    return recordListResult<EDAMSharedNotebook>(callName, reply);
}

qint32 EDAMNoteStoreClient::expungeSharedNotebooks(const std::optional<QString>& authenticationToken, const std::optional<QList<qint64>>& sharedNotebookIds)
{
    const QString callName = QStringLiteral("expungeSharedNotebooks");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argInt64List(2, "sharedNotebookIds", sharedNotebookIds)},
                {resultField(TSFieldTypeInt32),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "notFoundException", EDAMNotFoundException::staticClass()),
                 exceptionField(3, "systemException", EDAMSystemException::staticClass())});
    return intResult(callName, reply);
}

std::shared_ptr<EDAMLinkedNotebook> EDAMNoteStoreClient::createLinkedNotebook(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMLinkedNotebook>& linkedNotebook)
{
    const QString callName = QStringLiteral("createLinkedNotebook");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argStruct(2, "linkedNotebook", linkedNotebook)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMLinkedNotebook::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "notFoundException", EDAMNotFoundException::staticClass()),
                 exceptionField(3, "systemException", EDAMSystemException::staticClass())});
    return recordResult<EDAMLinkedNotebook>(callName, reply);
}

qint32 EDAMNoteStoreClient::updateLinkedNotebook(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMLinkedNotebook>& linkedNotebook)
{
    const QString callName = QStringLiteral("updateLinkedNotebook");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argStruct(2, "linkedNotebook", linkedNotebook)},
                {resultField(TSFieldTypeInt32),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "notFoundException", EDAMNotFoundException::staticClass()),
                 exceptionField(3, "systemException", EDAMSystemException::staticClass())});
    return intResult(callName, reply);
}

QList<std::shared_ptr<EDAMLinkedNotebook>> EDAMNoteStoreClient::listLinkedNotebooks(const std::optional<QString>& authenticationToken)
{
    const QString callName = QStringLiteral("listLinkedNotebooks");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken)},
                {resultField(TSFieldTypeList, TSFieldTypeStruct, &EDAMLinkedNotebook::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "notFoundException", EDAMNotFoundException::staticClass()),
                 exceptionField(3, "systemException", EDAMSystemException::staticClass())});
    return recordListResult<EDAMLinkedNotebook>(callName, reply);
}

qint32 EDAMNoteStoreClient::expungeLinkedNotebook(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    const QString callName = QStringLiteral("expungeLinkedNotebook");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "guid", guid)},
                {resultField(TSFieldTypeInt32),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "notFoundException", EDAMNotFoundException::staticClass()),
                 exceptionField(3, "systemException", EDAMSystemException::staticClass())});
    return intResult(callName, reply);
}

std::shared_ptr<EDAMAuthenticationResult> EDAMNoteStoreClient::authenticateToSharedNotebook(const std::optional<QString>& shareKeyOrGlobalId, const std::optional<QString>& authenticationToken)
{
    const QString callName = QStringLiteral("authenticateToSharedNotebook");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "shareKeyOrGlobalId", shareKeyOrGlobalId),
                 argString(2, "authenticationToken", authenticationToken)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMAuthenticationResult::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "notFoundException", EDAMNotFoundException::staticClass()),
                 exceptionField(3, "systemException", EDAMSystemException::staticClass())});
    return recordResult<EDAMAuthenticationResult>(callName, reply);
}

std::shared_ptr<EDAMSharedNotebook> EDAMNoteStoreClient::getSharedNotebookByAuth(const std::optional<QString>& authenticationToken)
{
    const QString callName = QStringLiteral("getSharedNotebookByAuth");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMSharedNotebook::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "notFoundException", EDAMNotFoundException::staticClass()),
                 exceptionField(3, "systemException", EDAMSystemException::staticClass())});
    return recordResult<EDAMSharedNotebook>(callName, reply);
}

void EDAMNoteStoreClient::emailNote(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMNoteEmailParameters>& parameters)
{
    call(*m_inProtocol, *m_outProtocol, QStringLiteral("emailNote"),
                {argString(1, "authenticationToken", authenticationToken),
                 argStruct(2, "parameters", parameters)},
                {exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "notFoundException", EDAMNotFoundException::staticClass()),
                 exceptionField(3, "systemException", EDAMSystemException::staticClass())});
}

QString EDAMNoteStoreClient::shareNote(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    const QString callName = QStringLiteral("shareNote");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "guid", guid)},
                {resultField(TSFieldTypeString),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "notFoundException", EDAMNotFoundException::staticClass()),
                 exceptionField(3, "systemException", EDAMSystemException::staticClass())});
    return stringResult(callName, reply);
}

void EDAMNoteStoreClient::stopSharingNote(const std::optional<QString>& authenticationToken, const std::optional<QString>& guid)
{
    call(*m_inProtocol, *m_outProtocol, QStringLiteral("stopSharingNote"),
                {argString(1, "authenticationToken", authenticationToken),
                 argString(2, "guid", guid)},
                {exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "notFoundException", EDAMNotFoundException::staticClass()),
                 exceptionField(3, "systemException", EDAMSystemException::staticClass())});
}

std::shared_ptr<EDAMAuthenticationResult> EDAMNoteStoreClient::authenticateToSharedNote(const std::optional<QString>& guid, const std::optional<QString>& noteKey, const std::optional<QString>& authenticationToken)
{
    const QString callName = QStringLiteral("authenticateToSharedNote");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "guid", guid),
                 argString(2, "noteKey", noteKey),
                 argString(3, "authenticationToken", authenticationToken)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMAuthenticationResult::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "notFoundException", EDAMNotFoundException::staticClass()),
                 exceptionField(3, "systemException", EDAMSystemException::staticClass())});
    return recordResult<EDAMAuthenticationResult>(callName, reply);
}

std::shared_ptr<EDAMRelatedResult> EDAMNoteStoreClient::findRelated(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMRelatedQuery>& query, const std::shared_ptr<EDAMRelatedResultSpec>& resultSpec)
{
    const QString callName = QStringLiteral("findRelated");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argStruct(2, "query", query),
                 argStruct(3, "resultSpec", resultSpec)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMRelatedResult::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass()),
                 exceptionField(3, "notFoundException", EDAMNotFoundException::staticClass())});
    return recordResult<EDAMRelatedResult>(callName, reply);
}

std::shared_ptr<EDAMBusinessQueryResult> EDAMNoteStoreClient::findInBusiness(const std::optional<QString>& authenticationToken, const std::shared_ptr<EDAMBusinessQuery>& query)
{
    const QString callName = QStringLiteral("findInBusiness");
    const ThriftValue reply = call(*m_inProtocol, *m_outProtocol, callName,
                {argString(1, "authenticationToken", authenticationToken),
                 argStruct(2, "query", query)},
                {resultField(TSFieldTypeStruct, TSFieldTypeStruct, &EDAMBusinessQueryResult::staticClass()),
                 exceptionField(1, "userException", EDAMUserException::staticClass()),
                 exceptionField(2, "systemException", EDAMSystemException::staticClass())});
    return recordResult<EDAMBusinessQueryResult>(callName, reply);
}
