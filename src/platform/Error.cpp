#include "platform/Error.h"

#include "platform/Localization.h"

#include <QFileInfo>
#include <QUrl>

namespace platform {
namespace {

// The platform's own texts for the file and data codes of its Cocoa domain: one sentence that
// stands alone, and one that names the file when the error says which file it is about.
struct StandardText {
    qint64 code;
    const char* plain;
    const char* naming;
};

constexpr StandardText cocoaTexts[] = {
    // No such file or folder.
    {4, "The file doesn’t exist.", "The file “%1” doesn’t exist."},
    // Reading failed for a reason of no code of its own.
    {256, "The file couldn’t be opened.", "The file “%1” couldn’t be opened."},
    {257, "The file couldn’t be opened because you don’t have permission to view it.",
     "The file “%1” couldn’t be opened because you don’t have permission to view it."},
    // Corrupt or of another format than its name says.
    {259, "The file couldn’t be opened because it isn’t in the correct format.",
     "The file “%1” couldn’t be opened because it isn’t in the correct format."},
    {260, "The file couldn’t be opened because there is no such file.",
     "The file “%1” couldn’t be opened because there is no such file."},
    {261, "The file couldn’t be opened using the specified text encoding.",
     "The file “%1” couldn’t be opened using the specified text encoding."},
    // Raised for a file of a kind that is not read at all.
    {262, "The file couldn’t be opened because its kind isn’t supported.",
     "The file “%1” couldn’t be opened because its kind isn’t supported."},
    // Writing failed for a reason of no code of its own.
    {512, "The file couldn’t be saved.", "The file “%1” couldn’t be saved."},
    {513, "You don’t have permission to save the file.", "You don’t have permission to save the file “%1”."},
    {517, "The file couldn’t be saved using the specified text encoding.",
     "The file “%1” couldn’t be saved using the specified text encoding."},
    // A place that is not a file on this computer.
    {518, "The file couldn’t be saved because its location isn’t supported.",
     "The file “%1” couldn’t be saved because its location isn’t supported."},
    {640, "The file couldn’t be saved because there isn’t enough space.",
     "The file “%1” couldn’t be saved because there isn’t enough space."},
    // Property lists and JSON: data, not a file.
    {3840, "The data couldn’t be read because it isn’t in the correct format.", nullptr},
    {3851, "The data couldn’t be written because it isn’t in the correct format.", nullptr},
    // A text document of a type the text system reads but cannot write.
    {66062, "The file couldn’t be saved because its kind can’t be written.",
     "The file “%1” couldn’t be saved because its kind can’t be written."},
};

// The name of the file the error is about, as the writer knows it: the last part of its path.
QString fileNameOf(const QVariantMap& info)
{
    const QString path = info.value(FilePathErrorKey).toString();
    if (!path.isEmpty()) {
        const QString name = QFileInfo(path).fileName();
        if (!name.isEmpty())
            return name;
    }
    const QVariant url = info.value(URLErrorKey);
    return url.typeId() == QMetaType::QUrl ? url.toUrl().fileName() : QUrl(url.toString()).fileName();
}

QString standardText(const Error& error)
{
    if (error.domain == CocoaErrorDomain)
        for (const StandardText& text : cocoaTexts)
            if (text.code == error.code) {
                const QString name = text.naming ? fileNameOf(error.userInfo) : QString();
                return name.isEmpty() ? localized(text.plain) : localized(text.naming).arg(name);
            }
    // No domain or number: they mean nothing to the writer, who can only be told that it failed.
    return localized("The operation couldn’t be completed.");
}

} // namespace

Error Error::withDescription(const QString& domain, qint64 code, const QString& description)
{
    return Error(domain, code, {{LocalizedDescriptionKey, description}});
}

QString Error::localizedDescription() const
{
    const QVariant d = userInfo.value(LocalizedDescriptionKey);
    if (d.isValid() && !d.toString().isEmpty())
        return d.toString();
    return standardText(*this);
}

QString Error::localizedFailureReason() const
{
    return userInfo.value(LocalizedFailureReasonKey).toString();
}

Error Error::underlyingError() const
{
    const QVariant v = userInfo.value(UnderlyingErrorKey);
    return v.canConvert<Error>() ? v.value<Error>() : Error();
}

} // namespace platform
