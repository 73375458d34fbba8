#pragma once
// The one interface of every publishing account (Blogger, Evernote, MetaWeblog, Medium,
// Scriptogram, Tumblr): the publish sheet, its post-options views and the accounts registry drive
// any account through it without knowing its kind. Accounts are shared objects (make them with
// std::make_shared) that archive themselves under their class name; their secrets stay in the
// keychain.

#include "platform/Error.h"
#include "platform/KeyedArchive.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

// The base of every service's entry class: one post, note or article to publish.
class QPPublishingEntry {
public:
    virtual ~QPPublishingEntry() = default;
};

namespace platform {
class RegularFile;
}

class QPPublishingService : public platform::ArchivableObject,
                            public std::enable_shared_from_this<QPPublishingService> {
public:
    // Runs exactly once, on the main thread: success without an error, or failure with an error
    // (an invalid error for the quiet failures that each service names).
    using CompletionBlock = std::function<void(bool success, const platform::Error& error)>;
    // The result describes the uploaded file: a QPMetaWeblogFileEntry or the file's address (QString).
    using UploadCompletionBlock = std::function<void(bool success, const platform::Error& error, const QVariant& result)>;

    // The operations a service may leave out.
    enum class Operation { UploadFileAtURL, UploadFileData, DeleteEntry };

    ~QPPublishingService() override = default;

    // The archived class name ("QPBlogger", "QPMetaWeblog", ...).
    virtual QString className() const = 0;

    virtual bool acceptsMarkdown() const = 0;
    virtual std::shared_ptr<QPPublishingEntry> entryWithText(const QString& text, const QString& title) const = 0;
    virtual void publishEntry(const std::shared_ptr<QPPublishingEntry>& entry, CompletionBlock completion) = 0;
    virtual QString serviceTitle() const = 0;
    virtual QString serviceDetail() const = 0;
    // Asked only after a successful publish, with an entry that the same service made.
    virtual QUrl blogURLForEntry(const std::shared_ptr<QPPublishingEntry>& entry) const = 0;
    virtual bool hasValidConfig() const = 0;

    // Whether the service offers one of the optional operations at all.
    virtual bool implements(Operation operation) const;
    // Reads the local file (its last path component as the name, the MIME type from its
    // extension) and continues with uploadFileData().
    virtual void uploadFileAtURL(const QUrl& fileURL, UploadCompletionBlock completion);
    // Reads the file already open (from its descriptor, within the picture size cap, so the bytes
    // sent are those of the file that was judged) and continues with uploadFileData() under the
    // name given, the MIME type from the name's extension. A file that does not read whole within
    // the cap reads as no data, which the services refuse.
    void uploadOpenFile(platform::RegularFile& file, const QString& name, UploadCompletionBlock completion);
    virtual void uploadFileData(const QByteArray& data, const QString& name, const QString& mimeType,
                                UploadCompletionBlock completion);
    virtual void deleteEntry(const QString& entryIdentifier, CompletionBlock completion);

    // Same class and same account identity; the registry refuses a second equal account.
    virtual bool isEqual(const QPPublishingService& other) const = 0;

protected:
    // The entry to publish as the service's own kind; an entry of another kind fails the
    // completion quietly (an invalid error) and reads as null.
    template <class Entry>
    static std::shared_ptr<Entry> entryOfKind(const std::shared_ptr<QPPublishingEntry>& entry,
                                              const CompletionBlock& completion)
    {
        auto own = std::dynamic_pointer_cast<Entry>(entry);
        if (!own && completion)
            completion(false, {});
        return own;
    }
};

// Error values of the services: the description (and recovery suggestion) as given, and the
// error that caused it under the underlying-error key when there is one.
platform::Error QPMakeError(const QString& domain, qint64 code, const QString& description,
                            const platform::Error& underlying = {}, const QString& recoverySuggestion = {});
