#pragma once
// A streaming XML writer: builds a document as text in memory, in document order, with the XML
// declaration, elements, attributes, namespace declarations with prefixes and scoping, character
// data, comments, CDATA and processing instructions, optional line breaks and indentation before
// tags, and escaping of text and attribute values. Misuse raises ENException "XMLWriterException".
//
// A null QString stands for "none": as a namespace it means no namespace, as text it writes nothing.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>
#include <optional>

// The namespace-aware part of the writer's interface.
class NSXMLStreamWriter {
public:
    virtual ~NSXMLStreamWriter() = default;

    virtual void writeStartElementWithNamespace(const QString& namespaceURI, const QString& localName) = 0;
    virtual void writeEndElementWithNamespace(const QString& namespaceURI, const QString& localName) = 0;
    virtual void writeEmptyElementWithNamespace(const QString& namespaceURI, const QString& localName) = 0;
    virtual void writeAttributeWithNamespace(const QString& namespaceURI, const QString& localName,
                                             const QString& value) = 0;
    // Binds a prefix ("" for the default namespace) in the current scope.
    virtual void setPrefix(const QString& prefix, const QString& namespaceURI) = 0;
    // Like setPrefix(), but only while a start tag is open.
    virtual void writeNamespace(const QString& prefix, const QString& namespaceURI) = 0;
    virtual void setDefaultNamespace(const QString& namespaceURI) = 0;
    virtual void writeDefaultNamespace(const QString& namespaceURI) = 0;
    // Null when unbound.
    virtual QString getPrefix(const QString& namespaceURI) const = 0;
    virtual QString getNamespaceURI(const QString& prefix) const = 0;
};

class XMLWriter : public NSXMLStreamWriter {
public:
    static inline const QString ExceptionName = QStringLiteral("XMLWriterException");
    static inline const QString XMLNamespaceURI = QStringLiteral("http://www.w3.org/XML/1998/namespace");
    static inline const QString XMLNSNamespaceURI = QStringLiteral("http://www.w3.org/2000/xmlns/");

    XMLWriter();

    void writeStartElementWithNamespace(const QString& namespaceURI, const QString& localName) override;
    void writeEndElementWithNamespace(const QString& namespaceURI, const QString& localName) override;
    void writeEmptyElementWithNamespace(const QString& namespaceURI, const QString& localName) override;
    void writeAttributeWithNamespace(const QString& namespaceURI, const QString& localName,
                                     const QString& value) override;
    void setPrefix(const QString& prefix, const QString& namespaceURI) override;
    void writeNamespace(const QString& prefix, const QString& namespaceURI) override;
    void setDefaultNamespace(const QString& namespaceURI) override;
    void writeDefaultNamespace(const QString& namespaceURI) override;
    QString getPrefix(const QString& namespaceURI) const override;
    QString getNamespaceURI(const QString& prefix) const override;

    void writeStartDocument();
    void writeStartDocumentWithVersion(const QString& version);
    // Writes the declaration; only while the output is still empty.
    void writeStartDocumentWithEncodingAndVersion(const QString& encoding, const QString& version);
    // Ends every open element, innermost first.
    void writeEndDocument();

    void writeStartElement(const QString& localName);
    // Ends the innermost element, in the short " />" form when nothing was written inside it.
    void writeEndElement();
    void writeEndElement(const QString& localName);
    void writeEmptyElement(const QString& localName);
    void writeAttribute(const QString& localName, const QString& value);
    void writeCloseStartElement();

    void writeCharacters(const QString& text);
    void writeComment(const QString& text);
    void writeProcessingInstruction(const QString& target, const QString& data);
    void writeCData(const QString& text);
    // Appends the text as it is.
    void write(const QString& text);

    void flush() {}
    void close() {}

    QString toString() const { return m_writer; }
    // The output in the document's encoding (UTF-8 when none was named); empty when the text cannot
    // be represented in it without loss.
    std::optional<QByteArray> toData() const;

    int level() const { return m_level; }
    bool automaticEmptyElements() const { return m_automaticEmptyElements; }
    void setAutomaticEmptyElements(bool yes) { m_automaticEmptyElements = yes; }
    // Null writes none.
    QString indentation() const { return m_indentation; }
    void setIndentation(const QString& indentation) { m_indentation = indentation; }
    QString lineBreak() const { return m_lineBreak; }
    void setLineBreak(const QString& lineBreak) { m_lineBreak = lineBreak; }

private:
    // Closes an open start tag and writes the pieces as they stand: the element is no longer empty.
    void writeMarkup(std::initializer_list<QStringView> pieces);
    // Closes an open start tag and begins a new one on its own line: "<" and the name.
    void writeTagOpening(const QString& namespaceURI, const QString& localName);
    [[noreturn]] static void raise(const QString& reason);
    void writeQualifiedName(const QString& namespaceURI, const QString& localName);
    void writeCloseElement(bool shortForm);
    void writeNamespaceAttributes();
    void pushNamespaceStack();
    void popNamespaceStack();
    void pushElementStack(const QString& namespaceURI, const QString& localName);
    void popElementStack();
    void writeNamespaceToStream(const QString& prefix, const QString& namespaceURI);
    void writeEscape(const QString& text);
    void writeLinebreak();
    void writeIndentation();

    QString m_writer;
    QString m_encoding;
    int m_level = 0;
    bool m_openElement = false;
    bool m_emptyElement = false;
    QStringList m_elementLocalNames;
    QStringList m_elementNamespaceURIs;
    QStringList m_namespaceURIs;
    QList<qsizetype> m_namespaceCounts;
    QList<bool> m_namespaceWritten;
    QHash<QString, QString> m_namespaceURIPrefixMap;
    QHash<QString, QString> m_prefixNamespaceURIMap;
    QString m_indentation = QStringLiteral("\t");
    QString m_lineBreak = QStringLiteral("\n");
    bool m_automaticEmptyElements = true;
};
