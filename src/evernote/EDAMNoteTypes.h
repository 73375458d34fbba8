/*
 * Declares each note and notebook record as a TSObject whose TS_RECORD marker pairs with a
 * TS_DEFINE_RECORD and a structFields list in EDAMNoteTypes.cpp. Each property name there matches
 * a field name in that list. Scalars, strings, binary blobs, lists, sets and maps are TS_PROPERTY.
 * A single nested record is TS_STRUCT_PROPERTY, and a list of records is a TS_PROPERTY over a
 * QList of shared pointers.
 */
#pragma once
// The EDAM records of notes and notebooks: the note with its attributes and resources, the data
// blocks and application-data maps they carry, and the notebook with its publishing, business,
// sharing and restriction records.

#include "evernote/EDAMUserTypes.h"

// Every record class is declared up front. The definitions below are ordered so that each nested
// type sits above the record that holds it: Data and ResourceAttributes come before Resource,
// Resource and NoteAttributes before Note, and the publishing, sharing, business and restriction
// records before Notebook.
class EDAMData;
class EDAMLazyMap;
class EDAMResourceAttributes;
class EDAMResource;
class EDAMNoteAttributes;
class EDAMNote;
class EDAMPublishing;
class EDAMSharedNotebookRecipientSettings;
class EDAMSharedNotebook;
class EDAMBusinessNotebook;
class EDAMNotebookRestrictions;
class EDAMNotebook;

// A block of binary data with its hash and size.
class EDAMData : public TSObject {
    // The properties correspond by name and type to the structFields entries: bodyHash and body
    // are QByteArray for Binary fields, and size is qint32 for an Int32 field.
    TS_RECORD(EDAMData)

    TS_PROPERTY(QByteArray, bodyHash, setBodyHash)
    TS_PROPERTY(qint32, size, setSize)
    TS_PROPERTY(QByteArray, body, setBody)
};

// Application data: only its keys, or the whole map.
class EDAMLazyMap : public TSObject {
    // keysOnly is a QSet<QString> for the Set field, and fullMap is a ThriftMap for the
    // string-to-string Map field.
    TS_RECORD(EDAMLazyMap)

    TS_PROPERTY(QSet<QString>, keysOnly, setKeysOnly)
    TS_PROPERTY(ThriftMap, fullMap, setFullMap)
};

// What is known about a resource: source, time, place, camera, file name.
class EDAMResourceAttributes : public TSObject {
    // applicationData is a TS_STRUCT_PROPERTY because its field is one nested EDAMLazyMap; every
    // other property here is a scalar or a string.
    TS_RECORD(EDAMResourceAttributes)

    TS_PROPERTY(QString, sourceURL, setSourceURL)
    TS_PROPERTY(qint64, timestamp, setTimestamp)
    TS_PROPERTY(double, latitude, setLatitude)
    TS_PROPERTY(double, longitude, setLongitude)
    TS_PROPERTY(double, altitude, setAltitude)
    TS_PROPERTY(QString, cameraMake, setCameraMake)
    TS_PROPERTY(QString, cameraModel, setCameraModel)
    TS_PROPERTY(bool, clientWillIndex, setClientWillIndex)
    TS_PROPERTY(QString, recoType, setRecoType)
    TS_PROPERTY(QString, fileName, setFileName)
    TS_PROPERTY(bool, attachment, setAttachment)
    TS_STRUCT_PROPERTY(EDAMLazyMap, applicationData, setApplicationData)
};

// A file attached to a note: its data, recognition data, size and attributes.
class EDAMResource : public TSObject {
    // Three properties hold EDAMData (data, recognition and alternateData), and attributes holds
    // the record defined just above. width, height and duration use qint16 to match their Int16
    // fields.
    TS_RECORD(EDAMResource)

    TS_PROPERTY(QString, guid, setGuid)
    TS_PROPERTY(QString, noteGuid, setNoteGuid)
    TS_STRUCT_PROPERTY(EDAMData, data, setData)
    TS_PROPERTY(QString, mime, setMime)
    TS_PROPERTY(qint16, width, setWidth)
    TS_PROPERTY(qint16, height, setHeight)
    TS_PROPERTY(qint16, duration, setDuration)
    TS_PROPERTY(bool, active, setActive)
    TS_STRUCT_PROPERTY(EDAMData, recognition, setRecognition)
    TS_STRUCT_PROPERTY(EDAMResourceAttributes, attributes, setAttributes)
    TS_PROPERTY(qint32, updateSequenceNum, setUpdateSequenceNum)
    TS_STRUCT_PROPERTY(EDAMData, alternateData, setAlternateData)
};

// What is known about a note besides its content: place, source, reminders, application data.
class EDAMNoteAttributes : public TSObject {
    // classifications is a plain ThriftMap property, while applicationData, although also
    // map-like, is a nested EDAMLazyMap record.
    TS_RECORD(EDAMNoteAttributes)

    TS_PROPERTY(qint64, subjectDate, setSubjectDate)
    TS_PROPERTY(double, latitude, setLatitude)
    TS_PROPERTY(double, longitude, setLongitude)
    TS_PROPERTY(double, altitude, setAltitude)
    TS_PROPERTY(QString, author, setAuthor)
    TS_PROPERTY(QString, source, setSource)
    TS_PROPERTY(QString, sourceURL, setSourceURL)
    TS_PROPERTY(QString, sourceApplication, setSourceApplication)
    TS_PROPERTY(qint64, shareDate, setShareDate)
    TS_PROPERTY(qint64, reminderOrder, setReminderOrder)
    TS_PROPERTY(qint64, reminderDoneTime, setReminderDoneTime)
    TS_PROPERTY(qint64, reminderTime, setReminderTime)
    TS_PROPERTY(QString, placeName, setPlaceName)
    TS_PROPERTY(QString, contentClass, setContentClass)
    TS_STRUCT_PROPERTY(EDAMLazyMap, applicationData, setApplicationData)
    TS_PROPERTY(QString, lastEditedBy, setLastEditedBy)
    TS_PROPERTY(ThriftMap, classifications, setClassifications)
    TS_PROPERTY(qint32, creatorId, setCreatorId)
    TS_PROPERTY(qint32, lastEditorId, setLastEditorId)
    TS_PROPERTY(bool, sharedWithBusiness, setSharedWithBusiness)
};

// A note: its ENML content, times, notebook, tags, resources and attributes.
class EDAMNote : public TSObject {
    // resources is a list of records, so it is a TS_PROPERTY over
    // QList<std::shared_ptr<EDAMResource>> rather than a TS_STRUCT_PROPERTY. In this header
    // TS_STRUCT_PROPERTY is used only for single nested records such as attributes. Tag GUIDs and
    // tag names are string lists held as QStringList.
    TS_RECORD(EDAMNote)

    TS_PROPERTY(QString, guid, setGuid)
    TS_PROPERTY(QString, title, setTitle)
    TS_PROPERTY(QString, content, setContent)
    TS_PROPERTY(QByteArray, contentHash, setContentHash)
    TS_PROPERTY(qint32, contentLength, setContentLength)
    TS_PROPERTY(qint64, created, setCreated)
    TS_PROPERTY(qint64, updated, setUpdated)
    TS_PROPERTY(qint64, deleted, setDeleted)
    TS_PROPERTY(bool, active, setActive)
    TS_PROPERTY(qint32, updateSequenceNum, setUpdateSequenceNum)
    TS_PROPERTY(QString, notebookGuid, setNotebookGuid)
    TS_PROPERTY(QStringList, tagGuids, setTagGuids)
    TS_PROPERTY(QList<std::shared_ptr<EDAMResource>>, resources, setResources)
    TS_STRUCT_PROPERTY(EDAMNoteAttributes, attributes, setAttributes)
    TS_PROPERTY(QStringList, tagNames, setTagNames)
};

// How a notebook is published to the public.
class EDAMPublishing : public TSObject {
    // Nested in EDAMNotebook through its publishing property.
    TS_RECORD(EDAMPublishing)

    TS_PROPERTY(QString, uri, setUri)
    TS_PROPERTY(qint32, order, setOrder)
    TS_PROPERTY(bool, ascending, setAscending)
    TS_PROPERTY(QString, publicDescription, setPublicDescription)
};

// The recipient's reminder settings of a shared notebook.
class EDAMSharedNotebookRecipientSettings : public TSObject {
    // Nested in EDAMSharedNotebook through recipientSettings, the only record property that class
    // has.
    TS_RECORD(EDAMSharedNotebookRecipientSettings)

    TS_PROPERTY(bool, reminderNotifyEmail, setReminderNotifyEmail)
    TS_PROPERTY(bool, reminderNotifyInApp, setReminderNotifyInApp)
};

// One sharing of a notebook with another user.
class EDAMSharedNotebook : public TSObject {
    // The properties keep the order of the structFields list, so serviceUpdated sits before
    // globalId and username even though its field index is higher.
    TS_RECORD(EDAMSharedNotebook)

    TS_PROPERTY(qint64, id, setId)
    TS_PROPERTY(qint32, userId, setUserId)
    TS_PROPERTY(QString, notebookGuid, setNotebookGuid)
    TS_PROPERTY(QString, email, setEmail)
    TS_PROPERTY(bool, notebookModifiable, setNotebookModifiable)
    TS_PROPERTY(bool, requireLogin, setRequireLogin)
    TS_PROPERTY(qint64, serviceCreated, setServiceCreated)
    TS_PROPERTY(qint64, serviceUpdated, setServiceUpdated)
    TS_PROPERTY(QString, globalId, setGlobalId)
    TS_PROPERTY(QString, username, setUsername)
    TS_PROPERTY(qint32, privilege, setPrivilege)
    TS_PROPERTY(bool, allowPreview, setAllowPreview)
    TS_STRUCT_PROPERTY(EDAMSharedNotebookRecipientSettings, recipientSettings, setRecipientSettings)
    TS_PROPERTY(qint32, sharerUserId, setSharerUserId)
    TS_PROPERTY(QString, recipientUsername, setRecipientUsername)
    TS_PROPERTY(qint64, serviceJoined, setServiceJoined)
};

// A notebook published in a business library.
class EDAMBusinessNotebook : public TSObject {
    // Held by EDAMNotebook as businessNotebook; all three properties are scalars or strings.
    TS_RECORD(EDAMBusinessNotebook)

    TS_PROPERTY(QString, notebookDescription, setNotebookDescription)
    TS_PROPERTY(qint32, privilege, setPrivilege)
    TS_PROPERTY(bool, recommended, setRecommended)
};

// What the user may not do with a notebook.
class EDAMNotebookRestrictions : public TSObject {
    // Every property is bool except updateWhichSharedNotebookRestrictions and
    // expungeWhichSharedNotebookRestrictions, which are qint32 like their Int32 fields.
    TS_RECORD(EDAMNotebookRestrictions)

    TS_PROPERTY(bool, noReadNotes, setNoReadNotes)
    TS_PROPERTY(bool, noCreateNotes, setNoCreateNotes)
    TS_PROPERTY(bool, noUpdateNotes, setNoUpdateNotes)
    TS_PROPERTY(bool, noExpungeNotes, setNoExpungeNotes)
    TS_PROPERTY(bool, noShareNotes, setNoShareNotes)
    TS_PROPERTY(bool, noEmailNotes, setNoEmailNotes)
    TS_PROPERTY(bool, noSendMessageToRecipients, setNoSendMessageToRecipients)
    TS_PROPERTY(bool, noUpdateNotebook, setNoUpdateNotebook)
    TS_PROPERTY(bool, noExpungeNotebook, setNoExpungeNotebook)
    TS_PROPERTY(bool, noSetDefaultNotebook, setNoSetDefaultNotebook)
    TS_PROPERTY(bool, noSetNotebookStack, setNoSetNotebookStack)
    TS_PROPERTY(bool, noPublishToPublic, setNoPublishToPublic)
    TS_PROPERTY(bool, noPublishToBusinessLibrary, setNoPublishToBusinessLibrary)
    TS_PROPERTY(bool, noCreateTags, setNoCreateTags)
    TS_PROPERTY(bool, noUpdateTags, setNoUpdateTags)
    TS_PROPERTY(bool, noExpungeTags, setNoExpungeTags)
    TS_PROPERTY(bool, noSetParentTag, setNoSetParentTag)
    TS_PROPERTY(bool, noCreateSharedNotebooks, setNoCreateSharedNotebooks)
    TS_PROPERTY(qint32, updateWhichSharedNotebookRestrictions, setUpdateWhichSharedNotebookRestrictions)
    TS_PROPERTY(qint32, expungeWhichSharedNotebookRestrictions, setExpungeWhichSharedNotebookRestrictions)
    TS_PROPERTY(bool, noShareNotesWithBusiness, setNoShareNotesWithBusiness)
};

// A notebook of the account, with its publishing, sharing, business and restriction records.
class EDAMNotebook : public TSObject {
    // Five properties are nested records. contact is EDAMUser, which this header does not declare
    // and which comes through the EDAMUserTypes.h include. sharedNotebookIds is QList<qint64> for
    // a list of Int64, and sharedNotebooks is a list of shared pointers like Note's resources.
    TS_RECORD(EDAMNotebook)

    TS_PROPERTY(QString, guid, setGuid)
    TS_PROPERTY(QString, name, setName)
    TS_PROPERTY(qint32, updateSequenceNum, setUpdateSequenceNum)
    TS_PROPERTY(bool, defaultNotebook, setDefaultNotebook)
    TS_PROPERTY(qint64, serviceCreated, setServiceCreated)
    TS_PROPERTY(qint64, serviceUpdated, setServiceUpdated)
    TS_STRUCT_PROPERTY(EDAMPublishing, publishing, setPublishing)
    TS_PROPERTY(bool, published, setPublished)
    TS_PROPERTY(QString, stack, setStack)
    TS_PROPERTY(QList<qint64>, sharedNotebookIds, setSharedNotebookIds)
    TS_PROPERTY(QList<std::shared_ptr<EDAMSharedNotebook>>, sharedNotebooks, setSharedNotebooks)
    TS_STRUCT_PROPERTY(EDAMBusinessNotebook, businessNotebook, setBusinessNotebook)
    TS_STRUCT_PROPERTY(EDAMUser, contact, setContact)
    TS_STRUCT_PROPERTY(EDAMNotebookRestrictions, restrictions, setRestrictions)
};
