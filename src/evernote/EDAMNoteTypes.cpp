/*
 * Gives each note and notebook record its field table. TS_DEFINE_RECORD ties a class to a record
 * name, and structFields returns one TSField per property. Each TSField carries a numeric index, a
 * field type and the property name, and for containers and nested records it also carries the
 * element, key or value type and the nested class. Nested records are linked by the address of the
 * other class's staticClass(), so a Note reaches Resource, Data and NoteAttributes through these
 * tables. Every entry passes true as its third argument, and the indices are not contiguous.
 */
#include "evernote/EDAMNoteTypes.h"

// Pairs with TS_RECORD(EDAMNote) in the header and gives the class the record name "Note", without
// the EDAM prefix that every class here carries; each TS_DEFINE_RECORD below follows the same
// pattern.
TS_DEFINE_RECORD(EDAMNote, "Note")

QList<TSField> EDAMNote::structFields()
{
    // Fifteen fields with indices 1 to 15 and no gaps. The container entries show the argument
    // shapes used throughout: tagGuids (12) is a list of strings, so its element type is
    // TSFieldTypeString and its class is nullptr; resources (13) is a list of records, so its
    // element type is TSFieldTypeStruct with EDAMResource's class; attributes (14) is one nested
    // record and repeats TSFieldTypeStruct as both its own and its element type, with
    // EDAMNoteAttributes's class. contentHash is Binary and matches the QByteArray property in the
    // header.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeString, true, QStringLiteral("guid")),
        TSField::fieldWithIndex(2, TSFieldTypeString, true, QStringLiteral("title")),
        TSField::fieldWithIndex(3, TSFieldTypeString, true, QStringLiteral("content")),
        TSField::fieldWithIndex(4, TSFieldTypeBinary, true, QStringLiteral("contentHash")),
        TSField::fieldWithIndex(5, TSFieldTypeInt32, true, QStringLiteral("contentLength")),
        TSField::fieldWithIndex(6, TSFieldTypeInt64, true, QStringLiteral("created")),
        TSField::fieldWithIndex(7, TSFieldTypeInt64, true, QStringLiteral("updated")),
        TSField::fieldWithIndex(8, TSFieldTypeInt64, true, QStringLiteral("deleted")),
        TSField::fieldWithIndex(9, TSFieldTypeBoolean, true, QStringLiteral("active")),
        TSField::fieldWithIndex(10, TSFieldTypeInt32, true, QStringLiteral("updateSequenceNum")),
        TSField::fieldWithIndex(11, TSFieldTypeString, true, QStringLiteral("notebookGuid")),
        TSField::fieldWithIndex(12, TSFieldTypeList, true, QStringLiteral("tagGuids"), TSFieldTypeString, nullptr),
        TSField::fieldWithIndex(13, TSFieldTypeList, true, QStringLiteral("resources"), TSFieldTypeStruct, &EDAMResource::staticClass()),
        TSField::fieldWithIndex(14, TSFieldTypeStruct, true, QStringLiteral("attributes"), TSFieldTypeStruct, &EDAMNoteAttributes::staticClass()),
        TSField::fieldWithIndex(15, TSFieldTypeList, true, QStringLiteral("tagNames"), TSFieldTypeString, nullptr),
    };
}

// Registered as "Notebook"; its table reaches more nested classes than any other here: Publishing,
// SharedNotebook, BusinessNotebook, NotebookRestrictions and EDAMUser.
TS_DEFINE_RECORD(EDAMNotebook, "Notebook")

QList<TSField> EDAMNotebook::structFields()
{
    // Indices skip 3, 4 and 9, so a field's number is not its position in the list.
    // sharedNotebookIds (13) is a list of Int64 with no class, while sharedNotebooks (14) is a
    // list of EDAMSharedNotebook records. contact (16) points at EDAMUser, the only nested class
    // not declared in EDAMNoteTypes.h.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeString, true, QStringLiteral("guid")),
        TSField::fieldWithIndex(2, TSFieldTypeString, true, QStringLiteral("name")),
        TSField::fieldWithIndex(5, TSFieldTypeInt32, true, QStringLiteral("updateSequenceNum")),
        TSField::fieldWithIndex(6, TSFieldTypeBoolean, true, QStringLiteral("defaultNotebook")),
        TSField::fieldWithIndex(7, TSFieldTypeInt64, true, QStringLiteral("serviceCreated")),
        TSField::fieldWithIndex(8, TSFieldTypeInt64, true, QStringLiteral("serviceUpdated")),
        TSField::fieldWithIndex(10, TSFieldTypeStruct, true, QStringLiteral("publishing"), TSFieldTypeStruct, &EDAMPublishing::staticClass()),
        TSField::fieldWithIndex(11, TSFieldTypeBoolean, true, QStringLiteral("published")),
        TSField::fieldWithIndex(12, TSFieldTypeString, true, QStringLiteral("stack")),
        TSField::fieldWithIndex(13, TSFieldTypeList, true, QStringLiteral("sharedNotebookIds"), TSFieldTypeInt64, nullptr),
        TSField::fieldWithIndex(14, TSFieldTypeList, true, QStringLiteral("sharedNotebooks"), TSFieldTypeStruct, &EDAMSharedNotebook::staticClass()),
        TSField::fieldWithIndex(15, TSFieldTypeStruct, true, QStringLiteral("businessNotebook"), TSFieldTypeStruct, &EDAMBusinessNotebook::staticClass()),
        TSField::fieldWithIndex(16, TSFieldTypeStruct, true, QStringLiteral("contact"), TSFieldTypeStruct, &EDAMUser::staticClass()),
        TSField::fieldWithIndex(17, TSFieldTypeStruct, true, QStringLiteral("restrictions"), TSFieldTypeStruct, &EDAMNotebookRestrictions::staticClass()),
    };
}

// Registered as "NoteAttributes" and used by Note's field 14 as its nested attributes record.
TS_DEFINE_RECORD(EDAMNoteAttributes, "NoteAttributes")

QList<TSField> EDAMNoteAttributes::structFields()
{
    // Indices jump from 1 to 10 and skip 25, so an index cannot be read from a field's place in
    // the list. latitude, longitude and altitude are Double; the date and reminder fields are
    // Int64. classifications (26) is a map whose keys and values are both strings, which is why it
    // ends with two type-and-class pairs, each String with nullptr. applicationData (23) is a
    // nested EDAMLazyMap.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeInt64, true, QStringLiteral("subjectDate")),
        TSField::fieldWithIndex(10, TSFieldTypeDouble, true, QStringLiteral("latitude")),
        TSField::fieldWithIndex(11, TSFieldTypeDouble, true, QStringLiteral("longitude")),
        TSField::fieldWithIndex(12, TSFieldTypeDouble, true, QStringLiteral("altitude")),
        TSField::fieldWithIndex(13, TSFieldTypeString, true, QStringLiteral("author")),
        TSField::fieldWithIndex(14, TSFieldTypeString, true, QStringLiteral("source")),
        TSField::fieldWithIndex(15, TSFieldTypeString, true, QStringLiteral("sourceURL")),
        TSField::fieldWithIndex(16, TSFieldTypeString, true, QStringLiteral("sourceApplication")),
        TSField::fieldWithIndex(17, TSFieldTypeInt64, true, QStringLiteral("shareDate")),
        TSField::fieldWithIndex(18, TSFieldTypeInt64, true, QStringLiteral("reminderOrder")),
        TSField::fieldWithIndex(19, TSFieldTypeInt64, true, QStringLiteral("reminderDoneTime")),
        TSField::fieldWithIndex(20, TSFieldTypeInt64, true, QStringLiteral("reminderTime")),
        TSField::fieldWithIndex(21, TSFieldTypeString, true, QStringLiteral("placeName")),
        TSField::fieldWithIndex(22, TSFieldTypeString, true, QStringLiteral("contentClass")),
        TSField::fieldWithIndex(23, TSFieldTypeStruct, true, QStringLiteral("applicationData"), TSFieldTypeStruct, &EDAMLazyMap::staticClass()),
        TSField::fieldWithIndex(24, TSFieldTypeString, true, QStringLiteral("lastEditedBy")),
        TSField::fieldWithIndex(26, TSFieldTypeMap, true, QStringLiteral("classifications"), TSFieldTypeString, nullptr, TSFieldTypeString, nullptr),
        TSField::fieldWithIndex(27, TSFieldTypeInt32, true, QStringLiteral("creatorId")),
        TSField::fieldWithIndex(28, TSFieldTypeInt32, true, QStringLiteral("lastEditorId")),
        TSField::fieldWithIndex(29, TSFieldTypeBoolean, true, QStringLiteral("sharedWithBusiness")),
    };
}

// Registered as "Resource"; Note's resources field (13) names this class as the element of its
// list.
TS_DEFINE_RECORD(EDAMResource, "Resource")

QList<TSField> EDAMResource::structFields()
{
    // Three fields reuse EDAMData: data (3), recognition (9) and alternateData (13) each carry the
    // same hash, size and body shape. width, height and duration are Int16, matching the qint16
    // properties, and index 10 is not used.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeString, true, QStringLiteral("guid")),
        TSField::fieldWithIndex(2, TSFieldTypeString, true, QStringLiteral("noteGuid")),
        TSField::fieldWithIndex(3, TSFieldTypeStruct, true, QStringLiteral("data"), TSFieldTypeStruct, &EDAMData::staticClass()),
        TSField::fieldWithIndex(4, TSFieldTypeString, true, QStringLiteral("mime")),
        TSField::fieldWithIndex(5, TSFieldTypeInt16, true, QStringLiteral("width")),
        TSField::fieldWithIndex(6, TSFieldTypeInt16, true, QStringLiteral("height")),
        TSField::fieldWithIndex(7, TSFieldTypeInt16, true, QStringLiteral("duration")),
        TSField::fieldWithIndex(8, TSFieldTypeBoolean, true, QStringLiteral("active")),
        TSField::fieldWithIndex(9, TSFieldTypeStruct, true, QStringLiteral("recognition"), TSFieldTypeStruct, &EDAMData::staticClass()),
        TSField::fieldWithIndex(11, TSFieldTypeStruct, true, QStringLiteral("attributes"), TSFieldTypeStruct, &EDAMResourceAttributes::staticClass()),
        TSField::fieldWithIndex(12, TSFieldTypeInt32, true, QStringLiteral("updateSequenceNum")),
        TSField::fieldWithIndex(13, TSFieldTypeStruct, true, QStringLiteral("alternateData"), TSFieldTypeStruct, &EDAMData::staticClass()),
    };
}

// Registered as "ResourceAttributes" and nested in Resource as field 11.
TS_DEFINE_RECORD(EDAMResourceAttributes, "ResourceAttributes")

QList<TSField> EDAMResourceAttributes::structFields()
{
    // Indices run 1 to 12 without gaps. applicationData (12) is a nested EDAMLazyMap, the same
    // class that NoteAttributes uses at index 23, so both attribute records share one shape for
    // application data.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeString, true, QStringLiteral("sourceURL")),
        TSField::fieldWithIndex(2, TSFieldTypeInt64, true, QStringLiteral("timestamp")),
        TSField::fieldWithIndex(3, TSFieldTypeDouble, true, QStringLiteral("latitude")),
        TSField::fieldWithIndex(4, TSFieldTypeDouble, true, QStringLiteral("longitude")),
        TSField::fieldWithIndex(5, TSFieldTypeDouble, true, QStringLiteral("altitude")),
        TSField::fieldWithIndex(6, TSFieldTypeString, true, QStringLiteral("cameraMake")),
        TSField::fieldWithIndex(7, TSFieldTypeString, true, QStringLiteral("cameraModel")),
        TSField::fieldWithIndex(8, TSFieldTypeBoolean, true, QStringLiteral("clientWillIndex")),
        TSField::fieldWithIndex(9, TSFieldTypeString, true, QStringLiteral("recoType")),
        TSField::fieldWithIndex(10, TSFieldTypeString, true, QStringLiteral("fileName")),
        TSField::fieldWithIndex(11, TSFieldTypeBoolean, true, QStringLiteral("attachment")),
        TSField::fieldWithIndex(12, TSFieldTypeStruct, true, QStringLiteral("applicationData"), TSFieldTypeStruct, &EDAMLazyMap::staticClass()),
    };
}

// Registered as "Data"; Resource names this class for three of its fields.
TS_DEFINE_RECORD(EDAMData, "Data")

QList<TSField> EDAMData::structFields()
{
    // bodyHash and body are Binary, held as QByteArray in the header, and size is Int32, held as
    // qint32.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeBinary, true, QStringLiteral("bodyHash")),
        TSField::fieldWithIndex(2, TSFieldTypeInt32, true, QStringLiteral("size")),
        TSField::fieldWithIndex(3, TSFieldTypeBinary, true, QStringLiteral("body")),
    };
}

// Registered as "LazyMap" and nested in both attribute records as applicationData.
TS_DEFINE_RECORD(EDAMLazyMap, "LazyMap")

QList<TSField> EDAMLazyMap::structFields()
{
    // keysOnly (1) is a set of strings and fullMap (2) a map from string to string. The set takes
    // one element type and class, while the map takes a key pair followed by a value pair, each
    // String with nullptr.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeSet, true, QStringLiteral("keysOnly"), TSFieldTypeString, nullptr),
        TSField::fieldWithIndex(2, TSFieldTypeMap, true, QStringLiteral("fullMap"), TSFieldTypeString, nullptr, TSFieldTypeString, nullptr),
    };
}

// Registered as "Publishing" and nested in Notebook as field 10.
TS_DEFINE_RECORD(EDAMPublishing, "Publishing")

QList<TSField> EDAMPublishing::structFields()
{
    // Four scalar fields with indices 1 to 4; order is Int32 and ascending is Boolean.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeString, true, QStringLiteral("uri")),
        TSField::fieldWithIndex(2, TSFieldTypeInt32, true, QStringLiteral("order")),
        TSField::fieldWithIndex(3, TSFieldTypeBoolean, true, QStringLiteral("ascending")),
        TSField::fieldWithIndex(4, TSFieldTypeString, true, QStringLiteral("publicDescription")),
    };
}

// Registered as "BusinessNotebook" and nested in Notebook as field 15.
TS_DEFINE_RECORD(EDAMBusinessNotebook, "BusinessNotebook")

QList<TSField> EDAMBusinessNotebook::structFields()
{
    // Three scalar fields: a description string, privilege as Int32 and recommended as Boolean.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeString, true, QStringLiteral("notebookDescription")),
        TSField::fieldWithIndex(2, TSFieldTypeInt32, true, QStringLiteral("privilege")),
        TSField::fieldWithIndex(3, TSFieldTypeBoolean, true, QStringLiteral("recommended")),
    };
}

// Registered as "SharedNotebook" and used as the element of Notebook's sharedNotebooks list (14).
TS_DEFINE_RECORD(EDAMSharedNotebook, "SharedNotebook")

QList<TSField> EDAMSharedNotebook::structFields()
{
    // The entries are not in index order: serviceUpdated (10) is listed right after serviceCreated
    // (7), before globalId (8) and username (9), in the same order as the header's properties. The
    // index, not the place in the list, is the field's number. recipientSettings (13) is the only
    // nested record.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeInt64, true, QStringLiteral("id")),
        TSField::fieldWithIndex(2, TSFieldTypeInt32, true, QStringLiteral("userId")),
        TSField::fieldWithIndex(3, TSFieldTypeString, true, QStringLiteral("notebookGuid")),
        TSField::fieldWithIndex(4, TSFieldTypeString, true, QStringLiteral("email")),
        TSField::fieldWithIndex(5, TSFieldTypeBoolean, true, QStringLiteral("notebookModifiable")),
        TSField::fieldWithIndex(6, TSFieldTypeBoolean, true, QStringLiteral("requireLogin")),
        TSField::fieldWithIndex(7, TSFieldTypeInt64, true, QStringLiteral("serviceCreated")),
        TSField::fieldWithIndex(10, TSFieldTypeInt64, true, QStringLiteral("serviceUpdated")),
        TSField::fieldWithIndex(8, TSFieldTypeString, true, QStringLiteral("globalId")),
        TSField::fieldWithIndex(9, TSFieldTypeString, true, QStringLiteral("username")),
        TSField::fieldWithIndex(11, TSFieldTypeInt32, true, QStringLiteral("privilege")),
        TSField::fieldWithIndex(12, TSFieldTypeBoolean, true, QStringLiteral("allowPreview")),
        TSField::fieldWithIndex(13, TSFieldTypeStruct, true, QStringLiteral("recipientSettings"), TSFieldTypeStruct, &EDAMSharedNotebookRecipientSettings::staticClass()),
        TSField::fieldWithIndex(14, TSFieldTypeInt32, true, QStringLiteral("sharerUserId")),
        TSField::fieldWithIndex(15, TSFieldTypeString, true, QStringLiteral("recipientUsername")),
        TSField::fieldWithIndex(16, TSFieldTypeInt64, true, QStringLiteral("serviceJoined")),
    };
}

// Registered as "SharedNotebookRecipientSettings" and nested in SharedNotebook as field 13.
TS_DEFINE_RECORD(EDAMSharedNotebookRecipientSettings, "SharedNotebookRecipientSettings")

QList<TSField> EDAMSharedNotebookRecipientSettings::structFields()
{
    // Two Boolean fields, indices 1 and 2.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeBoolean, true, QStringLiteral("reminderNotifyEmail")),
        TSField::fieldWithIndex(2, TSFieldTypeBoolean, true, QStringLiteral("reminderNotifyInApp")),
    };
}

// Registered as "NotebookRestrictions" and nested in Notebook as field 17.
TS_DEFINE_RECORD(EDAMNotebookRestrictions, "NotebookRestrictions")

QList<TSField> EDAMNotebookRestrictions::structFields()
{
    // Indices 1 to 21 with no gaps. Every field is Boolean except
    // updateWhichSharedNotebookRestrictions (19) and expungeWhichSharedNotebookRestrictions (20),
    // which are Int32 and map to qint32 properties.
    return {
        TSField::fieldWithIndex(1, TSFieldTypeBoolean, true, QStringLiteral("noReadNotes")),
        TSField::fieldWithIndex(2, TSFieldTypeBoolean, true, QStringLiteral("noCreateNotes")),
        TSField::fieldWithIndex(3, TSFieldTypeBoolean, true, QStringLiteral("noUpdateNotes")),
        TSField::fieldWithIndex(4, TSFieldTypeBoolean, true, QStringLiteral("noExpungeNotes")),
        TSField::fieldWithIndex(5, TSFieldTypeBoolean, true, QStringLiteral("noShareNotes")),
        TSField::fieldWithIndex(6, TSFieldTypeBoolean, true, QStringLiteral("noEmailNotes")),
        TSField::fieldWithIndex(7, TSFieldTypeBoolean, true, QStringLiteral("noSendMessageToRecipients")),
        TSField::fieldWithIndex(8, TSFieldTypeBoolean, true, QStringLiteral("noUpdateNotebook")),
        TSField::fieldWithIndex(9, TSFieldTypeBoolean, true, QStringLiteral("noExpungeNotebook")),
        TSField::fieldWithIndex(10, TSFieldTypeBoolean, true, QStringLiteral("noSetDefaultNotebook")),
        TSField::fieldWithIndex(11, TSFieldTypeBoolean, true, QStringLiteral("noSetNotebookStack")),
        TSField::fieldWithIndex(12, TSFieldTypeBoolean, true, QStringLiteral("noPublishToPublic")),
        TSField::fieldWithIndex(13, TSFieldTypeBoolean, true, QStringLiteral("noPublishToBusinessLibrary")),
        TSField::fieldWithIndex(14, TSFieldTypeBoolean, true, QStringLiteral("noCreateTags")),
        TSField::fieldWithIndex(15, TSFieldTypeBoolean, true, QStringLiteral("noUpdateTags")),
        TSField::fieldWithIndex(16, TSFieldTypeBoolean, true, QStringLiteral("noExpungeTags")),
        TSField::fieldWithIndex(17, TSFieldTypeBoolean, true, QStringLiteral("noSetParentTag")),
        TSField::fieldWithIndex(18, TSFieldTypeBoolean, true, QStringLiteral("noCreateSharedNotebooks")),
        TSField::fieldWithIndex(19, TSFieldTypeInt32, true, QStringLiteral("updateWhichSharedNotebookRestrictions")),
        TSField::fieldWithIndex(20, TSFieldTypeInt32, true, QStringLiteral("expungeWhichSharedNotebookRestrictions")),
        TSField::fieldWithIndex(21, TSFieldTypeBoolean, true, QStringLiteral("noShareNotesWithBusiness")),
    };
}
