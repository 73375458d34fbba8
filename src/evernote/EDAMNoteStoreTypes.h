/*
 * Declares the note-store record classes, each a TSObject whose TS_PROPERTY lines give one field a
 * type, a getter and a setter. Field ids, wire types and element classes are not kept here but in
 * each class's structFields() in EDAMNoteStoreTypes.cpp, which lists a field under the name of
 * every property declared below. Property types follow the wire type: qint32 and qint64 for
 * integers, QString and QStringList for strings and string lists, QList of shared_ptr for record
 * lists, ThriftMap for maps, and TS_STRUCT_PROPERTY for a single nested record. Records nest
 * within this header and into note, notebook, tag and user-profile records from the included
 * headers.
 */
#pragma once
// The records that carry the arguments and results of note-store calls: synchronisation state and
// chunks, note searches and their results, note versions, e-mail parameters, usage metrics,
// related-content and business queries.

#include "evernote/EDAMNoteTypes.h"
#include "evernote/EDAMUserStoreTypes.h"

// All seventeen record classes are declared before any is defined, so any class here can name any
// other regardless of order.
class EDAMSyncState;
class EDAMSyncChunk;
class EDAMSyncChunkFilter;
class EDAMNoteFilter;
class EDAMNoteList;
class EDAMNoteMetadata;
class EDAMNotesMetadataList;
class EDAMNotesMetadataResultSpec;
class EDAMNoteCollectionCounts;
class EDAMNoteEmailParameters;
class EDAMNoteVersionId;
class EDAMClientUsageMetrics;
class EDAMRelatedQuery;
class EDAMRelatedResult;
class EDAMRelatedResultSpec;
class EDAMBusinessQuery;
class EDAMBusinessQueryResult;

// Where the account stands for synchronisation.
class EDAMSyncState : public TSObject {
    // currentTime, fullSyncBefore, uploaded and userLastUpdated are qint64 to match their Int64
    // fields; updateCount is the only 32-bit property.
    TS_RECORD(EDAMSyncState)

    TS_PROPERTY(qint64, currentTime, setCurrentTime)
    TS_PROPERTY(qint64, fullSyncBefore, setFullSyncBefore)
    TS_PROPERTY(qint32, updateCount, setUpdateCount)
    TS_PROPERTY(qint64, uploaded, setUploaded)
    TS_PROPERTY(qint64, userLastUpdated, setUserLastUpdated)
};

// One chunk of changes for synchronisation.
class EDAMSyncChunk : public TSObject {
    // Changed records come as one list of shared records per kind, while expunged items come only
    // as one QStringList per kind.
    TS_RECORD(EDAMSyncChunk)

    TS_PROPERTY(qint64, currentTime, setCurrentTime)
    TS_PROPERTY(qint32, chunkHighUSN, setChunkHighUSN)
    TS_PROPERTY(qint32, updateCount, setUpdateCount)
    TS_PROPERTY(QList<std::shared_ptr<EDAMNote>>, notes, setNotes)
    TS_PROPERTY(QList<std::shared_ptr<EDAMNotebook>>, notebooks, setNotebooks)
    TS_PROPERTY(QList<std::shared_ptr<EDAMTag>>, tags, setTags)
    TS_PROPERTY(QList<std::shared_ptr<EDAMSavedSearch>>, searches, setSearches)
    TS_PROPERTY(QList<std::shared_ptr<EDAMResource>>, resources, setResources)
    TS_PROPERTY(QStringList, expungedNotes, setExpungedNotes)
    TS_PROPERTY(QStringList, expungedNotebooks, setExpungedNotebooks)
    TS_PROPERTY(QStringList, expungedTags, setExpungedTags)
    TS_PROPERTY(QStringList, expungedSearches, setExpungedSearches)
    TS_PROPERTY(QList<std::shared_ptr<EDAMLinkedNotebook>>, linkedNotebooks, setLinkedNotebooks)
    TS_PROPERTY(QStringList, expungedLinkedNotebooks, setExpungedLinkedNotebooks)
};

// What a filtered synchronisation chunk should hold.
class EDAMSyncChunkFilter : public TSObject {
    // requireNoteContentClass is declared last here, as it is listed last in structFields even
    // though its id, 11, is lower than those of the two flags before it.
    TS_RECORD(EDAMSyncChunkFilter)

    TS_PROPERTY(bool, includeNotes, setIncludeNotes)
    TS_PROPERTY(bool, includeNoteResources, setIncludeNoteResources)
    TS_PROPERTY(bool, includeNoteAttributes, setIncludeNoteAttributes)
    TS_PROPERTY(bool, includeNotebooks, setIncludeNotebooks)
    TS_PROPERTY(bool, includeTags, setIncludeTags)
    TS_PROPERTY(bool, includeSearches, setIncludeSearches)
    TS_PROPERTY(bool, includeResources, setIncludeResources)
    TS_PROPERTY(bool, includeLinkedNotebooks, setIncludeLinkedNotebooks)
    TS_PROPERTY(bool, includeExpunged, setIncludeExpunged)
    TS_PROPERTY(bool, includeNoteApplicationDataFullMap, setIncludeNoteApplicationDataFullMap)
    TS_PROPERTY(bool, includeResourceApplicationDataFullMap, setIncludeResourceApplicationDataFullMap)
    TS_PROPERTY(bool, includeNoteResourceApplicationDataFullMap, setIncludeNoteResourceApplicationDataFullMap)
    TS_PROPERTY(QString, requireNoteContentClass, setRequireNoteContentClass)
};

// Which notes a search finds, and in what order.
class EDAMNoteFilter : public TSObject {
    // order is a plain qint32 with no enum type around it, so any integer can be set.
    TS_RECORD(EDAMNoteFilter)

    TS_PROPERTY(qint32, order, setOrder)
    TS_PROPERTY(bool, ascending, setAscending)
    TS_PROPERTY(QString, words, setWords)
    TS_PROPERTY(QString, notebookGuid, setNotebookGuid)
    TS_PROPERTY(QStringList, tagGuids, setTagGuids)
    TS_PROPERTY(QString, timeZone, setTimeZone)
    TS_PROPERTY(bool, inactive, setInactive)
    TS_PROPERTY(QString, emphasized, setEmphasized)
    TS_PROPERTY(bool, includeAllReadableNotebooks, setIncludeAllReadableNotebooks)
};

// One page of found notes.
class EDAMNoteList : public TSObject {
    // startIndex and totalNotes place the page within the whole result; notes holds shared
    // EDAMNote records.
    TS_RECORD(EDAMNoteList)

    TS_PROPERTY(qint32, startIndex, setStartIndex)
    TS_PROPERTY(qint32, totalNotes, setTotalNotes)
    TS_PROPERTY(QList<std::shared_ptr<EDAMNote>>, notes, setNotes)
    TS_PROPERTY(QStringList, stoppedWords, setStoppedWords)
    TS_PROPERTY(QStringList, searchedWords, setSearchedWords)
    TS_PROPERTY(qint32, updateCount, setUpdateCount)
};

// The metadata of one found note.
class EDAMNoteMetadata : public TSObject {
    // attributes uses TS_STRUCT_PROPERTY because it holds one nested EDAMNoteAttributes record,
    // while tagGuids is a plain QStringList.
    TS_RECORD(EDAMNoteMetadata)

    TS_PROPERTY(QString, guid, setGuid)
    TS_PROPERTY(QString, title, setTitle)
    TS_PROPERTY(qint32, contentLength, setContentLength)
    TS_PROPERTY(qint64, created, setCreated)
    TS_PROPERTY(qint64, updated, setUpdated)
    TS_PROPERTY(qint64, deleted, setDeleted)
    TS_PROPERTY(qint32, updateSequenceNum, setUpdateSequenceNum)
    TS_PROPERTY(QString, notebookGuid, setNotebookGuid)
    TS_PROPERTY(QStringList, tagGuids, setTagGuids)
    TS_STRUCT_PROPERTY(EDAMNoteAttributes, attributes, setAttributes)
    TS_PROPERTY(QString, largestResourceMime, setLargestResourceMime)
    TS_PROPERTY(qint32, largestResourceSize, setLargestResourceSize)
};

// One page of found notes' metadata.
class EDAMNotesMetadataList : public TSObject {
    // Shaped like EDAMNoteList, except that notes holds EDAMNoteMetadata records.
    TS_RECORD(EDAMNotesMetadataList)

    TS_PROPERTY(qint32, startIndex, setStartIndex)
    TS_PROPERTY(qint32, totalNotes, setTotalNotes)
    TS_PROPERTY(QList<std::shared_ptr<EDAMNoteMetadata>>, notes, setNotes)
    TS_PROPERTY(QStringList, stoppedWords, setStoppedWords)
    TS_PROPERTY(QStringList, searchedWords, setSearchedWords)
    TS_PROPERTY(qint32, updateCount, setUpdateCount)
};

// Which metadata a search returns.
class EDAMNotesMetadataResultSpec : public TSObject {
    // Each flag names one EDAMNoteMetadata property; guid has no flag.
    TS_RECORD(EDAMNotesMetadataResultSpec)

    TS_PROPERTY(bool, includeTitle, setIncludeTitle)
    TS_PROPERTY(bool, includeContentLength, setIncludeContentLength)
    TS_PROPERTY(bool, includeCreated, setIncludeCreated)
    TS_PROPERTY(bool, includeUpdated, setIncludeUpdated)
    TS_PROPERTY(bool, includeDeleted, setIncludeDeleted)
    TS_PROPERTY(bool, includeUpdateSequenceNum, setIncludeUpdateSequenceNum)
    TS_PROPERTY(bool, includeNotebookGuid, setIncludeNotebookGuid)
    TS_PROPERTY(bool, includeTagGuids, setIncludeTagGuids)
    TS_PROPERTY(bool, includeAttributes, setIncludeAttributes)
    TS_PROPERTY(bool, includeLargestResourceMime, setIncludeLargestResourceMime)
    TS_PROPERTY(bool, includeLargestResourceSize, setIncludeLargestResourceSize)
};

// Counts of found notes per notebook and tag, and in the trash.
class EDAMNoteCollectionCounts : public TSObject {
    // The two counts are held as ThriftMap values rather than typed Qt maps; trashCount is a plain
    // qint32.
    TS_RECORD(EDAMNoteCollectionCounts)

    TS_PROPERTY(ThriftMap, notebookCounts, setNotebookCounts)
    TS_PROPERTY(ThriftMap, tagCounts, setTagCounts)
    TS_PROPERTY(qint32, trashCount, setTrashCount)
};

// A note to send by e-mail, with its recipients and message.
class EDAMNoteEmailParameters : public TSObject {
    // note is a nested EDAMNote held through TS_STRUCT_PROPERTY, alongside guid as a plain string.
    TS_RECORD(EDAMNoteEmailParameters)

    TS_PROPERTY(QString, guid, setGuid)
    TS_STRUCT_PROPERTY(EDAMNote, note, setNote)
    TS_PROPERTY(QStringList, toAddresses, setToAddresses)
    TS_PROPERTY(QStringList, ccAddresses, setCcAddresses)
    TS_PROPERTY(QString, subject, setSubject)
    TS_PROPERTY(QString, message, setMessage)
};

// One stored version of a note.
class EDAMNoteVersionId : public TSObject {
    // updated and saved are qint64, updateSequenceNum a qint32.
    TS_RECORD(EDAMNoteVersionId)

    TS_PROPERTY(qint32, updateSequenceNum, setUpdateSequenceNum)
    TS_PROPERTY(qint64, updated, setUpdated)
    TS_PROPERTY(qint64, saved, setSaved)
    TS_PROPERTY(QString, title, setTitle)
};

// The client's usage reported with a synchronisation.
class EDAMClientUsageMetrics : public TSObject {
    // The only property is sessions.
    TS_RECORD(EDAMClientUsageMetrics)

    TS_PROPERTY(qint32, sessions, setSessions)
};

// What a related-content query starts from.
class EDAMRelatedQuery : public TSObject {
    // filter nests a whole EDAMNoteFilter, defined earlier in this header.
    TS_RECORD(EDAMRelatedQuery)

    TS_PROPERTY(QString, noteGuid, setNoteGuid)
    TS_PROPERTY(QString, plainText, setPlainText)
    TS_STRUCT_PROPERTY(EDAMNoteFilter, filter, setFilter)
    TS_PROPERTY(QString, referenceUri, setReferenceUri)
};

// The notes, notebooks, tags and people related to a query.
class EDAMRelatedResult : public TSObject {
    // containingNotebooks and experts hold records from the included headers, not from this one.
    TS_RECORD(EDAMRelatedResult)

    TS_PROPERTY(QList<std::shared_ptr<EDAMNote>>, notes, setNotes)
    TS_PROPERTY(QList<std::shared_ptr<EDAMNotebook>>, notebooks, setNotebooks)
    TS_PROPERTY(QList<std::shared_ptr<EDAMTag>>, tags, setTags)
    TS_PROPERTY(QList<std::shared_ptr<EDAMNotebookDescriptor>>, containingNotebooks, setContainingNotebooks)
    TS_PROPERTY(QList<std::shared_ptr<EDAMUserProfile>>, experts, setExperts)
};

// How much a related-content query returns.
class EDAMRelatedResultSpec : public TSObject {
    // maxExperts comes last, matching id 7 in structFields.
    TS_RECORD(EDAMRelatedResultSpec)

    TS_PROPERTY(qint32, maxNotes, setMaxNotes)
    TS_PROPERTY(qint32, maxNotebooks, setMaxNotebooks)
    TS_PROPERTY(qint32, maxTags, setMaxTags)
    TS_PROPERTY(bool, writableNotebooksOnly, setWritableNotebooksOnly)
    TS_PROPERTY(bool, includeContainingNotebooks, setIncludeContainingNotebooks)
    TS_PROPERTY(qint32, maxExperts, setMaxExperts)
};

// A search across a business.
class EDAMBusinessQuery : public TSObject {
    // filter nests one EDAMNoteFilter, as in EDAMRelatedQuery.
    TS_RECORD(EDAMBusinessQuery)

    TS_STRUCT_PROPERTY(EDAMNoteFilter, filter, setFilter)
    TS_PROPERTY(qint32, numExperts, setNumExperts)
    TS_PROPERTY(bool, includeNotebooks, setIncludeNotebooks)
    TS_PROPERTY(bool, includeNotesCounts, setIncludeNotesCounts)
};

// What a business search found.
class EDAMBusinessQueryResult : public TSObject {
    // totalNotesByNotebook is held as a ThriftMap; experts and matchingNotebooks are lists of
    // shared records.
    TS_RECORD(EDAMBusinessQueryResult)

    TS_PROPERTY(qint32, totalNotebooks, setTotalNotebooks)
    TS_PROPERTY(ThriftMap, totalNotesByNotebook, setTotalNotesByNotebook)
    TS_PROPERTY(QList<std::shared_ptr<EDAMUserProfile>>, experts, setExperts)
    TS_PROPERTY(QList<std::shared_ptr<EDAMNotebook>>, matchingNotebooks, setMatchingNotebooks)
};
