/*
 * Describes, for each note-store record, the Thrift fields it carries. Each structFields() returns
 * one TSField per property, giving the field id, the wire type, a boolean, the field name and, for
 * lists, maps and nested records, the element type and the record class. A Thrift field is matched
 * by its id, so the ids stay as listed even where they skip numbers or appear out of order. Lists
 * of scalars pass nullptr for the element class; lists and nested fields of records pass that
 * record's staticClass(). Each TS_DEFINE_RECORD pairs a class from EDAMNoteStoreTypes.h with a
 * quoted struct name.
 */
#include "evernote/EDAMNoteStoreTypes.h"

// The quoted name is given apart from the class name and lacks its EDAM prefix, so renaming the
// C++ class does not change it.
TS_DEFINE_RECORD(EDAMSyncState, "SyncState")

QList<TSField> EDAMSyncState::structFields()
{
    // The third argument is false for currentTime, fullSyncBefore and updateCount and true for
    // uploaded and userLastUpdated; the Int64 fields line up with the qint64 properties in the
    // header.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeInt64, false, QStringLiteral("currentTime")),
        TSField::fieldWithIndex(2, TSFieldTypeInt64, false, QStringLiteral("fullSyncBefore")),
        TSField::fieldWithIndex(3, TSFieldTypeInt32, false, QStringLiteral("updateCount")),
        TSField::fieldWithIndex(4, TSFieldTypeInt64, true, QStringLiteral("uploaded")),
        TSField::fieldWithIndex(5, TSFieldTypeInt64, true, QStringLiteral("userLastUpdated")),
    };
}

TS_DEFINE_RECORD(EDAMSyncChunk, "SyncChunk")

QList<TSField> EDAMSyncChunk::structFields()
{
    // Ids run 1 to 14 with no gaps. Lists of records name their element class through
    // staticClass(), so notes holds EDAMNote, while the five expunged... lists hold strings and
    // pass nullptr.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeInt64, false, QStringLiteral("currentTime")),
        TSField::fieldWithIndex(2, TSFieldTypeInt32, true, QStringLiteral("chunkHighUSN")),
        TSField::fieldWithIndex(3, TSFieldTypeInt32, false, QStringLiteral("updateCount")),
        TSField::fieldWithIndex(4, TSFieldTypeList, true, QStringLiteral("notes"), TSFieldTypeStruct, &EDAMNote::staticClass()),
        TSField::fieldWithIndex(5, TSFieldTypeList, true, QStringLiteral("notebooks"), TSFieldTypeStruct, &EDAMNotebook::staticClass()),
        TSField::fieldWithIndex(6, TSFieldTypeList, true, QStringLiteral("tags"), TSFieldTypeStruct, &EDAMTag::staticClass()),
        TSField::fieldWithIndex(7, TSFieldTypeList, true, QStringLiteral("searches"), TSFieldTypeStruct, &EDAMSavedSearch::staticClass()),
        TSField::fieldWithIndex(8, TSFieldTypeList, true, QStringLiteral("resources"), TSFieldTypeStruct, &EDAMResource::staticClass()),
        TSField::fieldWithIndex(9, TSFieldTypeList, true, QStringLiteral("expungedNotes"), TSFieldTypeString, nullptr),
        TSField::fieldWithIndex(10, TSFieldTypeList, true, QStringLiteral("expungedNotebooks"), TSFieldTypeString, nullptr),
        TSField::fieldWithIndex(11, TSFieldTypeList, true, QStringLiteral("expungedTags"), TSFieldTypeString, nullptr),
        TSField::fieldWithIndex(12, TSFieldTypeList, true, QStringLiteral("expungedSearches"), TSFieldTypeString, nullptr),
        TSField::fieldWithIndex(13, TSFieldTypeList, true, QStringLiteral("linkedNotebooks"), TSFieldTypeStruct, &EDAMLinkedNotebook::staticClass()),
        TSField::fieldWithIndex(14, TSFieldTypeList, true, QStringLiteral("expungedLinkedNotebooks"), TSFieldTypeString, nullptr),
    };
}

TS_DEFINE_RECORD(EDAMSyncChunkFilter, "SyncChunkFilter")

QList<TSField> EDAMSyncChunkFilter::structFields()
{
    // Id 11 is listed after 12 and 13, so list position is not the field id and nothing reading
    // this list can assume it is sorted. Ids 1 to 13 are all taken, so a new field here would take
    // 14, wherever it is placed in the list.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeBoolean, true, QStringLiteral("includeNotes")),
        TSField::fieldWithIndex(2, TSFieldTypeBoolean, true, QStringLiteral("includeNoteResources")),
        TSField::fieldWithIndex(3, TSFieldTypeBoolean, true, QStringLiteral("includeNoteAttributes")),
        TSField::fieldWithIndex(4, TSFieldTypeBoolean, true, QStringLiteral("includeNotebooks")),
        TSField::fieldWithIndex(5, TSFieldTypeBoolean, true, QStringLiteral("includeTags")),
        TSField::fieldWithIndex(6, TSFieldTypeBoolean, true, QStringLiteral("includeSearches")),
        TSField::fieldWithIndex(7, TSFieldTypeBoolean, true, QStringLiteral("includeResources")),
        TSField::fieldWithIndex(8, TSFieldTypeBoolean, true, QStringLiteral("includeLinkedNotebooks")),
        TSField::fieldWithIndex(9, TSFieldTypeBoolean, true, QStringLiteral("includeExpunged")),
        TSField::fieldWithIndex(10, TSFieldTypeBoolean, true, QStringLiteral("includeNoteApplicationDataFullMap")),
        TSField::fieldWithIndex(12, TSFieldTypeBoolean, true, QStringLiteral("includeResourceApplicationDataFullMap")),
        TSField::fieldWithIndex(13, TSFieldTypeBoolean, true, QStringLiteral("includeNoteResourceApplicationDataFullMap")),
        TSField::fieldWithIndex(11, TSFieldTypeString, true, QStringLiteral("requireNoteContentClass")),
    };
}

TS_DEFINE_RECORD(EDAMNoteFilter, "NoteFilter")

QList<TSField> EDAMNoteFilter::structFields()
{
    // Every field here has true as its third argument; tagGuids is a list of plain strings, so its
    // element class is nullptr.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeInt32, true, QStringLiteral("order")),
        TSField::fieldWithIndex(2, TSFieldTypeBoolean, true, QStringLiteral("ascending")),
        TSField::fieldWithIndex(3, TSFieldTypeString, true, QStringLiteral("words")),
        TSField::fieldWithIndex(4, TSFieldTypeString, true, QStringLiteral("notebookGuid")),
        TSField::fieldWithIndex(5, TSFieldTypeList, true, QStringLiteral("tagGuids"), TSFieldTypeString, nullptr),
        TSField::fieldWithIndex(6, TSFieldTypeString, true, QStringLiteral("timeZone")),
        TSField::fieldWithIndex(7, TSFieldTypeBoolean, true, QStringLiteral("inactive")),
        TSField::fieldWithIndex(8, TSFieldTypeString, true, QStringLiteral("emphasized")),
        TSField::fieldWithIndex(9, TSFieldTypeBoolean, true, QStringLiteral("includeAllReadableNotebooks")),
    };
}

TS_DEFINE_RECORD(EDAMNoteList, "NoteList")

QList<TSField> EDAMNoteList::structFields()
{
    // startIndex, totalNotes and notes are the only fields with false as the third argument; the
    // rest, from stoppedWords to updateCount, have true.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeInt32, false, QStringLiteral("startIndex")),
        TSField::fieldWithIndex(2, TSFieldTypeInt32, false, QStringLiteral("totalNotes")),
        TSField::fieldWithIndex(3, TSFieldTypeList, false, QStringLiteral("notes"), TSFieldTypeStruct, &EDAMNote::staticClass()),
        TSField::fieldWithIndex(4, TSFieldTypeList, true, QStringLiteral("stoppedWords"), TSFieldTypeString, nullptr),
        TSField::fieldWithIndex(5, TSFieldTypeList, true, QStringLiteral("searchedWords"), TSFieldTypeString, nullptr),
        TSField::fieldWithIndex(6, TSFieldTypeInt32, true, QStringLiteral("updateCount")),
    };
}

TS_DEFINE_RECORD(EDAMNoteMetadata, "NoteMetadata")

QList<TSField> EDAMNoteMetadata::structFields()
{
    // Ids skip 3, 4, 9, 13 and 15 to 19 and are not renumbered, since a Thrift field is matched by
    // id. attributes is one nested record, declared as a Struct field with EDAMNoteAttributes as
    // its class; guid is the only field with false as the third argument.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeString, false, QStringLiteral("guid")),
        TSField::fieldWithIndex(2, TSFieldTypeString, true, QStringLiteral("title")),
        TSField::fieldWithIndex(5, TSFieldTypeInt32, true, QStringLiteral("contentLength")),
        TSField::fieldWithIndex(6, TSFieldTypeInt64, true, QStringLiteral("created")),
        TSField::fieldWithIndex(7, TSFieldTypeInt64, true, QStringLiteral("updated")),
        TSField::fieldWithIndex(8, TSFieldTypeInt64, true, QStringLiteral("deleted")),
        TSField::fieldWithIndex(10, TSFieldTypeInt32, true, QStringLiteral("updateSequenceNum")),
        TSField::fieldWithIndex(11, TSFieldTypeString, true, QStringLiteral("notebookGuid")),
        TSField::fieldWithIndex(12, TSFieldTypeList, true, QStringLiteral("tagGuids"), TSFieldTypeString, nullptr),
        TSField::fieldWithIndex(14, TSFieldTypeStruct, true, QStringLiteral("attributes"), TSFieldTypeStruct, &EDAMNoteAttributes::staticClass()),
        TSField::fieldWithIndex(20, TSFieldTypeString, true, QStringLiteral("largestResourceMime")),
        TSField::fieldWithIndex(21, TSFieldTypeInt32, true, QStringLiteral("largestResourceSize")),
    };
}

TS_DEFINE_RECORD(EDAMNotesMetadataList, "NotesMetadataList")

QList<TSField> EDAMNotesMetadataList::structFields()
{
    // Same ids, types and booleans as EDAMNoteList; the one difference is the element class of
    // notes, EDAMNoteMetadata rather than EDAMNote.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeInt32, false, QStringLiteral("startIndex")),
        TSField::fieldWithIndex(2, TSFieldTypeInt32, false, QStringLiteral("totalNotes")),
        TSField::fieldWithIndex(3, TSFieldTypeList, false, QStringLiteral("notes"), TSFieldTypeStruct, &EDAMNoteMetadata::staticClass()),
        TSField::fieldWithIndex(4, TSFieldTypeList, true, QStringLiteral("stoppedWords"), TSFieldTypeString, nullptr),
        TSField::fieldWithIndex(5, TSFieldTypeList, true, QStringLiteral("searchedWords"), TSFieldTypeString, nullptr),
        TSField::fieldWithIndex(6, TSFieldTypeInt32, true, QStringLiteral("updateCount")),
    };
}

TS_DEFINE_RECORD(EDAMNotesMetadataResultSpec, "NotesMetadataResultSpec")

QList<TSField> EDAMNotesMetadataResultSpec::structFields()
{
    // Each include... field uses the id of the EDAMNoteMetadata field it names, e.g. includeTitle
    // is 2 like title and includeLargestResourceSize is 21 like largestResourceSize. guid's id 1
    // has no counterpart, so the spec has 11 fields to the metadata's 12.
    return {
        TSField::fieldWithIndex(2, TSFieldTypeBoolean, true, QStringLiteral("includeTitle")),
        TSField::fieldWithIndex(5, TSFieldTypeBoolean, true, QStringLiteral("includeContentLength")),
        TSField::fieldWithIndex(6, TSFieldTypeBoolean, true, QStringLiteral("includeCreated")),
        TSField::fieldWithIndex(7, TSFieldTypeBoolean, true, QStringLiteral("includeUpdated")),
        TSField::fieldWithIndex(8, TSFieldTypeBoolean, true, QStringLiteral("includeDeleted")),
        TSField::fieldWithIndex(10, TSFieldTypeBoolean, true, QStringLiteral("includeUpdateSequenceNum")),
        TSField::fieldWithIndex(11, TSFieldTypeBoolean, true, QStringLiteral("includeNotebookGuid")),
        TSField::fieldWithIndex(12, TSFieldTypeBoolean, true, QStringLiteral("includeTagGuids")),
        TSField::fieldWithIndex(14, TSFieldTypeBoolean, true, QStringLiteral("includeAttributes")),
        TSField::fieldWithIndex(20, TSFieldTypeBoolean, true, QStringLiteral("includeLargestResourceMime")),
        TSField::fieldWithIndex(21, TSFieldTypeBoolean, true, QStringLiteral("includeLargestResourceSize")),
    };
}

TS_DEFINE_RECORD(EDAMNoteCollectionCounts, "NoteCollectionCounts")

QList<TSField> EDAMNoteCollectionCounts::structFields()
{
    // Map fields take two trailing type and class pairs, one for each side of the map; both pass
    // nullptr as class because neither side is a record.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeMap, true, QStringLiteral("notebookCounts"), TSFieldTypeString, nullptr, TSFieldTypeString, nullptr),
        TSField::fieldWithIndex(2, TSFieldTypeMap, true, QStringLiteral("tagCounts"), TSFieldTypeString, nullptr, TSFieldTypeString, nullptr),
        TSField::fieldWithIndex(3, TSFieldTypeInt32, true, QStringLiteral("trashCount")),
    };
}

TS_DEFINE_RECORD(EDAMNoteEmailParameters, "NoteEmailParameters")

QList<TSField> EDAMNoteEmailParameters::structFields()
{
    // note is one nested EDAMNote, not a list; toAddresses and ccAddresses are string lists with
    // nullptr as element class.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeString, true, QStringLiteral("guid")),
        TSField::fieldWithIndex(2, TSFieldTypeStruct, true, QStringLiteral("note"), TSFieldTypeStruct, &EDAMNote::staticClass()),
        TSField::fieldWithIndex(3, TSFieldTypeList, true, QStringLiteral("toAddresses"), TSFieldTypeString, nullptr),
        TSField::fieldWithIndex(4, TSFieldTypeList, true, QStringLiteral("ccAddresses"), TSFieldTypeString, nullptr),
        TSField::fieldWithIndex(5, TSFieldTypeString, true, QStringLiteral("subject")),
        TSField::fieldWithIndex(6, TSFieldTypeString, true, QStringLiteral("message")),
    };
}

TS_DEFINE_RECORD(EDAMNoteVersionId, "NoteVersionId")

QList<TSField> EDAMNoteVersionId::structFields()
{
    // All four fields have false as the third argument, the only record in this file with no field
    // set to true.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeInt32, false, QStringLiteral("updateSequenceNum")),
        TSField::fieldWithIndex(2, TSFieldTypeInt64, false, QStringLiteral("updated")),
        TSField::fieldWithIndex(3, TSFieldTypeInt64, false, QStringLiteral("saved")),
        TSField::fieldWithIndex(4, TSFieldTypeString, false, QStringLiteral("title")),
    };
}

TS_DEFINE_RECORD(EDAMClientUsageMetrics, "ClientUsageMetrics")

QList<TSField> EDAMClientUsageMetrics::structFields()
{
    // A single field, id 1.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeInt32, true, QStringLiteral("sessions")),
    };
}

TS_DEFINE_RECORD(EDAMRelatedQuery, "RelatedQuery")

QList<TSField> EDAMRelatedQuery::structFields()
{
    // filter nests a whole EDAMNoteFilter, whose own fields come from EDAMNoteFilter::structFields
    // above.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeString, true, QStringLiteral("noteGuid")),
        TSField::fieldWithIndex(2, TSFieldTypeString, true, QStringLiteral("plainText")),
        TSField::fieldWithIndex(3, TSFieldTypeStruct, true, QStringLiteral("filter"), TSFieldTypeStruct, &EDAMNoteFilter::staticClass()),
        TSField::fieldWithIndex(4, TSFieldTypeString, true, QStringLiteral("referenceUri")),
    };
}

TS_DEFINE_RECORD(EDAMRelatedResult, "RelatedResult")

QList<TSField> EDAMRelatedResult::structFields()
{
    // Ids are 1 to 4 and then 6, so 5 is unused. containingNotebooks and experts use record
    // classes from the included headers rather than from this file.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeList, true, QStringLiteral("notes"), TSFieldTypeStruct, &EDAMNote::staticClass()),
        TSField::fieldWithIndex(2, TSFieldTypeList, true, QStringLiteral("notebooks"), TSFieldTypeStruct, &EDAMNotebook::staticClass()),
        TSField::fieldWithIndex(3, TSFieldTypeList, true, QStringLiteral("tags"), TSFieldTypeStruct, &EDAMTag::staticClass()),
        TSField::fieldWithIndex(4, TSFieldTypeList, true, QStringLiteral("containingNotebooks"), TSFieldTypeStruct, &EDAMNotebookDescriptor::staticClass()),
        TSField::fieldWithIndex(6, TSFieldTypeList, true, QStringLiteral("experts"), TSFieldTypeStruct, &EDAMUserProfile::staticClass()),
    };
}

TS_DEFINE_RECORD(EDAMRelatedResultSpec, "RelatedResultSpec")

QList<TSField> EDAMRelatedResultSpec::structFields()
{
    // Ids are 1 to 5 and then 7; 6 is skipped.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeInt32, true, QStringLiteral("maxNotes")),
        TSField::fieldWithIndex(2, TSFieldTypeInt32, true, QStringLiteral("maxNotebooks")),
        TSField::fieldWithIndex(3, TSFieldTypeInt32, true, QStringLiteral("maxTags")),
        TSField::fieldWithIndex(4, TSFieldTypeBoolean, true, QStringLiteral("writableNotebooksOnly")),
        TSField::fieldWithIndex(5, TSFieldTypeBoolean, true, QStringLiteral("includeContainingNotebooks")),
        TSField::fieldWithIndex(7, TSFieldTypeInt32, true, QStringLiteral("maxExperts")),
    };
}

TS_DEFINE_RECORD(EDAMBusinessQuery, "BusinessQuery")

QList<TSField> EDAMBusinessQuery::structFields()
{
    // filter nests an EDAMNoteFilter as EDAMRelatedQuery's does, but here at id 1 rather than 3.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeStruct, true, QStringLiteral("filter"), TSFieldTypeStruct, &EDAMNoteFilter::staticClass()),
        TSField::fieldWithIndex(2, TSFieldTypeInt32, true, QStringLiteral("numExperts")),
        TSField::fieldWithIndex(3, TSFieldTypeBoolean, true, QStringLiteral("includeNotebooks")),
        TSField::fieldWithIndex(4, TSFieldTypeBoolean, true, QStringLiteral("includeNotesCounts")),
    };
}

TS_DEFINE_RECORD(EDAMBusinessQueryResult, "BusinessQueryResult")

QList<TSField> EDAMBusinessQueryResult::structFields()
{
    // totalNotesByNotebook is a map whose two sides pass nullptr as class, like the maps in
    // EDAMNoteCollectionCounts; experts and matchingNotebooks are lists of records.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeInt32, true, QStringLiteral("totalNotebooks")),
        TSField::fieldWithIndex(2, TSFieldTypeMap, true, QStringLiteral("totalNotesByNotebook"), TSFieldTypeString, nullptr, TSFieldTypeString, nullptr),
        TSField::fieldWithIndex(3, TSFieldTypeList, true, QStringLiteral("experts"), TSFieldTypeStruct, &EDAMUserProfile::staticClass()),
        TSField::fieldWithIndex(4, TSFieldTypeList, true, QStringLiteral("matchingNotebooks"), TSFieldTypeStruct, &EDAMNotebook::staticClass()),
    };
}
