#pragma once
// What every part of a Word file is read with: its main namespace, the attributes of its
// elements (with or without their prefix), on/off and twips values, and the errors of a part
// that is not what it claims to be.

#include "platform/Error.h"

#include <QString>
#include <QXmlStreamReader>

namespace DOCXMarkup {

// Elements nested deeper than this end the reading as malformed.
constexpr int maximumElementDepth = 256;

inline const QString WordNamespace = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");

// The "corrupt file" error (Cocoa error domain, code 259) with the reason.
platform::Error corrupt(const QString& reason);
// The reader stands on a document type declaration, which no part may hold.
platform::Error declaresDocumentType();
// The part's XML failed; its reason.
platform::Error malformed(const QXmlStreamReader& xml, const QString& part);
// Starts the reader on the bytes, with namespaces.
void start(QXmlStreamReader& xml, const QByteArray& bytes);

QString attribute(const QXmlStreamReader& xml, const QString& name);
bool hasAttribute(const QXmlStreamReader& xml, const QString& name);
// An on/off property: present without a value means on.
bool toggle(const QXmlStreamReader& xml);
// A length in twips as points, bounded to what a page can hold; 0 when unreadable.
double twipsAttribute(const QXmlStreamReader& xml, const QString& name);

} // namespace DOCXMarkup
