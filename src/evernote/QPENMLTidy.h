#pragma once
// Turns the HTML body of a rendered document into a complete ENML note document: strips the
// elements and attributes that ENML forbids, rewrites HTML empty elements in XML form, and wraps
// the result in the ENML prologue and root element. It works on the text; it does not parse HTML.

#include <QString>
#include <QStringList>

class QPENMLTidy {
public:
    // The system identifier of the ENML 2 document type.
    static inline const QString ENMLDocumentTypeURL = QStringLiteral("http://xml.evernote.com/pub/enml2.dtd");

    static QString convertHTMLBodyToENMLDocument(const QString& htmlBody);

    static QStringList prohibitedElements();
    static QStringList prohibitedAttributes();
    static QStringList html5Elements();
};
