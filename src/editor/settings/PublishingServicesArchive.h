#pragma once
// What the settings store knows of the archived publishing accounts: the classes that may stand
// in the archive under "QuilloPublishingServices" and which of them are MetaWeblog services.

#include <QSet>
#include <QString>

namespace PublishingServicesArchive {

// The six publishing-service classes; registers them with the archive class registry on first use.
const QSet<QString>& serviceClassNames();

// Every class that may stand in the archive: the six services and the records they keep
// (their blogs and notebooks).
const QSet<QString>& archiveClassNames();

inline const QString MetaWeblogClassName = QStringLiteral("QPMetaWeblog");

// True when an archived object of this class is a MetaWeblog service (the class or a subclass).
bool isMetaWeblogClass(const QString& className);

} // namespace PublishingServicesArchive
