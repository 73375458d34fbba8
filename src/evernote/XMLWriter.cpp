/*
 * Builds an XML document as one string in memory. Each call appends its markup at once, so the
 * writer only remembers a few things: whether the last start tag is still open (attributes and
 * namespace declarations can still go into it), the depth used for indentation, and a stack of
 * open element names so elements can be ended without naming them. Namespace bindings live in two
 * hashes plus an ordered list, and m_namespaceCounts marks where each open element's bindings
 * begin, so they are declared when its start tag closes and dropped when it ends. toData() encodes
 * the finished text.
 */
#include "evernote/XMLWriter.h"

#include "evernote/ENException.h"

#include <QStringDecoder>
#include <QStringEncoder>

// The two built-in bindings take list indices 0 and 1, and the base count of 2 makes
// writeNamespaceAttributes start past them. So "xml" and "xmlns" work as prefixes but are never
// declared in the output, and popNamespaceStack never removes this base entry.
XMLWriter::XMLWriter()
{
    m_namespaceCounts.append(2);
    setPrefix(QStringLiteral("xml"), XMLNamespaceURI);
    setPrefix(QStringLiteral("xmlns"), XMLNSNamespaceURI);
}

void XMLWriter::raise(const QString& reason)
{
    throw ENException(ExceptionName, reason);
}

// A null URI writes the bare local name, and so does a bound URI whose prefix is empty (the
// default namespace); an unbound URI raises. For example, with "a" bound to "urn:a", ("urn:a",
// "note") writes "a:note".
void XMLWriter::writeQualifiedName(const QString& namespaceURI, const QString& localName)
{
    if (!namespaceURI.isNull()) {
        const auto it = m_namespaceURIPrefixMap.constFind(namespaceURI);
        if (it == m_namespaceURIPrefixMap.constEnd())
            raise(QStringLiteral("Unknown namespace URI %1").arg(namespaceURI));
        if (!it->isEmpty()) {
            m_writer += *it;
            m_writer += QLatin1Char(':');
        }
    }
    m_writer += localName;
}

void XMLWriter::writeLinebreak()
{
    if (!m_lineBreak.isNull())
        m_writer += m_lineBreak;
}

void XMLWriter::writeIndentation()
{
    if (m_indentation.isNull())
        return;
    // One copy per open level: at level 2 with the default tab this writes two tabs.
    for (int i = 0; i < m_level; ++i)
        m_writer += m_indentation;
}

void XMLWriter::writeStartDocument()
{
    writeStartDocumentWithEncodingAndVersion(QString(), QString());
}

void XMLWriter::writeStartDocumentWithVersion(const QString& version)
{
    writeStartDocumentWithEncodingAndVersion(QString(), version);
}

void XMLWriter::writeStartDocumentWithEncodingAndVersion(const QString& encoding, const QString& version)
{
    // Raises once anything has been written, so the declaration can only come first.
    if (!m_writer.isEmpty())
        raise(QStringLiteral("Document has already been started"));
    m_writer += QStringLiteral("<?xml version=\"");
    // A null version writes "1.0", so ("ISO-8859-1", null) writes <?xml version="1.0"
    // encoding="ISO-8859-1" ?>.
    m_writer += version.isNull() ? QStringLiteral("1.0") : version;
    m_writer += QLatin1Char('"');
    if (!encoding.isNull()) {
        m_writer += QStringLiteral(" encoding=\"");
        m_writer += encoding;
        m_writer += QLatin1Char('"');
        // Kept so toData() encodes the bytes in the encoding the declaration names.
        m_encoding = encoding;
    }
    m_writer += QStringLiteral(" ?>");
}

void XMLWriter::writeEndDocument()
{
    while (m_level > 0)
        writeEndElement();
}

void XMLWriter::writeTagOpening(const QString& namespaceURI, const QString& localName)
{
    // A parent start tag that is still open gets its ">" first, because a child makes it
    // non-empty.
    if (m_openElement)
        writeCloseElement(false);
    writeLinebreak();
    writeIndentation();
    m_writer += QLatin1Char('<');
    writeQualifiedName(namespaceURI, localName);
}

void XMLWriter::writeStartElementWithNamespace(const QString& namespaceURI, const QString& localName)
{
    writeTagOpening(namespaceURI, localName);
    // Remembered so writeEndElement() can end the element without being told its name.
    pushElementStack(namespaceURI, localName);
    m_openElement = true;
    m_emptyElement = true;
    // The level rises only after the tag is written, so a start tag is indented by its parent's
    // depth: a child of the root gets one tab.
    ++m_level;
}

void XMLWriter::writeStartElement(const QString& localName)
{
    writeStartElementWithNamespace(QString(), localName);
}

void XMLWriter::writeCloseElement(bool shortForm)
{
    // Pending declarations go in before the tag closes. The count is pushed here, so bindings made
    // after the parent's tag closed and before this one closes belong to this element's scope.
    writeNamespaceAttributes();
    pushNamespaceStack();
    m_writer += shortForm ? QStringLiteral(" />") : QStringLiteral(">");
    m_openElement = false;
}

void XMLWriter::writeCloseStartElement()
{
    if (!m_openElement)
        raise(QStringLiteral("No open start element"));
    writeCloseElement(false);
}

void XMLWriter::writeNamespaceAttributes()
{
    if (!m_openElement)
        raise(QStringLiteral("No open start element"));
    // Only entries from the current scope's start are considered, and ones setPrefix already wrote
    // into the open tag are skipped, so each declaration appears once. With counts [2] and list
    // [xml, xmlns, urn:a] bound to "a", this writes xmlns:a="urn:a".
    for (qsizetype i = m_namespaceCounts.last(); i < m_namespaceURIs.size(); ++i) {
        if (m_namespaceWritten[i])
            continue;
        const QString uri = m_namespaceURIs[i];
        writeNamespaceToStream(m_namespaceURIPrefixMap.value(uri), uri);
        m_namespaceWritten[i] = true;
    }
}

void XMLWriter::pushNamespaceStack()
{
    m_namespaceCounts.append(m_namespaceURIs.size());
}

void XMLWriter::popNamespaceStack()
{
    // The base entry from the constructor stays, so the built-in bindings survive.
    if (m_namespaceCounts.size() < 2)
        return;
    const qsizetype top = m_namespaceCounts.last();
    const qsizetype below = m_namespaceCounts[m_namespaceCounts.size() - 2];
    if (top != below) {
        // Drops the bindings of the element being ended, from the top index down to the count
        // below. For counts [2, 3, 5] with five URIs it removes index 4, then 3, from the list,
        // both hashes and the flags, leaving counts [2, 3].
        for (qsizetype i = top - 1; i >= below && i < m_namespaceURIs.size(); --i) {
            const QString uri = m_namespaceURIs[i];
            const QString prefix = m_namespaceURIPrefixMap.value(uri);
            m_namespaceURIPrefixMap.remove(uri);
            m_prefixNamespaceURIMap.remove(prefix);
            m_namespaceURIs.removeAt(i);
            m_namespaceWritten.removeAt(i);
        }
    }
    m_namespaceCounts.removeLast();
}

void XMLWriter::pushElementStack(const QString& namespaceURI, const QString& localName)
{
    // A null URI is stored as an empty string; writeEndElement turns it back into null.
    m_elementNamespaceURIs.append(namespaceURI.isNull() ? QStringLiteral("") : namespaceURI);
    m_elementLocalNames.append(localName);
}

void XMLWriter::popElementStack()
{
    if (!m_elementLocalNames.isEmpty())
        m_elementLocalNames.removeLast();
    if (!m_elementNamespaceURIs.isEmpty())
        m_elementNamespaceURIs.removeLast();
}

void XMLWriter::writeEndElementWithNamespace(const QString& namespaceURI, const QString& localName)
{
    if (m_level < 1)
        raise(QStringLiteral("Cannot write more end elements than start elements."));
    // Decrementing before any indentation puts the end tag at the same depth as its start tag.
    --m_level;
    // A start tag still open gives "<x></x>". After an element end the end tag goes on its own
    // line, and after text it stays on the same line, so "<p>hi</p>" stays together.
    if (m_openElement) {
        writeCloseElement(false);
    } else if (m_emptyElement) {
        writeLinebreak();
        writeIndentation();
    }
    m_writer += QStringLiteral("</");
    writeQualifiedName(namespaceURI, localName);
    m_writer += QLatin1Char('>');
    popNamespaceStack();
    popElementStack();
    // Marks the element as ended, so the parent's end tag that may follow goes on its own line.
    m_emptyElement = true;
    m_openElement = false;
}

void XMLWriter::writeEndElement()
{
    // With automatic empty elements, an element with nothing inside closes as "<x />". The scope
    // pushed by writeCloseElement is popped at once, and the level drops with no end tag to
    // indent.
    if (m_openElement && m_automaticEmptyElements) {
        writeCloseElement(true);
        popNamespaceStack();
        popElementStack();
        m_emptyElement = true;
        m_openElement = false;
        --m_level;
        return;
    }
    QString namespaceURI;
    QString localName;
    if (!m_elementLocalNames.isEmpty()) {
        namespaceURI = m_elementNamespaceURIs.last();
        // Turns the stored empty string back into null, so writeQualifiedName writes the bare name
        // instead of looking up an empty URI.
        if (namespaceURI.isEmpty())
            namespaceURI = QString();
        localName = m_elementLocalNames.last();
    }
    writeEndElementWithNamespace(namespaceURI, localName);
}

void XMLWriter::writeEndElement(const QString& localName)
{
    // Uses the given name with no namespace; the name is not compared with the element on the
    // stack.
    writeEndElementWithNamespace(QString(), localName);
}

void XMLWriter::writeEmptyElementWithNamespace(const QString& namespaceURI, const QString& localName)
{
    // The tag is never left open, so no attributes can follow, and neither the level nor the
    // stacks change.
    writeTagOpening(namespaceURI, localName);
    m_writer += QStringLiteral(" />");
    m_emptyElement = true;
    m_openElement = false;
}

void XMLWriter::writeEmptyElement(const QString& localName)
{
    writeEmptyElementWithNamespace(QString(), localName);
}

void XMLWriter::writeAttributeWithNamespace(const QString& namespaceURI, const QString& localName,
                                            const QString& value)
{
    // Attributes can only be added while a start tag is open, and the value is escaped, so a quote
    // in it becomes &quot;.
    if (!m_openElement)
        raise(QStringLiteral("No open start element"));
    m_writer += QLatin1Char(' ');
    writeQualifiedName(namespaceURI, localName);
    m_writer += QStringLiteral("=\"");
    writeEscape(value);
    m_writer += QLatin1Char('"');
}

void XMLWriter::writeAttribute(const QString& localName, const QString& value)
{
    writeAttributeWithNamespace(QString(), localName, value);
}

void XMLWriter::setPrefix(const QString& prefix, const QString& namespaceURI)
{
    if (namespaceURI.isNull())
        raise(QStringLiteral("Namespace cannot be NULL"));
    if (prefix.isNull())
        raise(QStringLiteral("Prefix cannot be NULL"));
    // Both hashes hold every binding of every open scope, so a URI or prefix already bound in any
    // open scope raises, even from an inner element.
    if (m_namespaceURIPrefixMap.contains(namespaceURI))
        raise(QStringLiteral("Name namespace %1 has already been set").arg(namespaceURI));
    if (m_prefixNamespaceURIMap.contains(prefix)) {
        if (prefix.isEmpty())
            raise(QStringLiteral("Default namespace has already been set"));
        raise(QStringLiteral("Prefix %1 has already been set").arg(prefix));
    }
    m_namespaceURIs.append(namespaceURI);
    m_namespaceURIPrefixMap.insert(namespaceURI, prefix);
    m_prefixNamespaceURIMap.insert(prefix, namespaceURI);
    // With a start tag open, the declaration goes into it at once and is flagged so
    // writeNamespaceAttributes won't repeat it. Otherwise it waits until the next start tag
    // closes.
    if (m_openElement) {
        writeNamespaceToStream(prefix, namespaceURI);
        m_namespaceWritten.append(true);
    } else {
        m_namespaceWritten.append(false);
    }
}

void XMLWriter::writeNamespace(const QString& prefix, const QString& namespaceURI)
{
    if (!m_openElement)
        raise(QStringLiteral("No open start element"));
    setPrefix(prefix, namespaceURI);
}

void XMLWriter::setDefaultNamespace(const QString& namespaceURI)
{
    setPrefix(QStringLiteral(""), namespaceURI);
}

void XMLWriter::writeDefaultNamespace(const QString& namespaceURI)
{
    writeNamespace(QStringLiteral(""), namespaceURI);
}

QString XMLWriter::getPrefix(const QString& namespaceURI) const
{
    const auto it = m_namespaceURIPrefixMap.constFind(namespaceURI);
    // An empty result means the default namespace; a null one means the URI is unbound.
    return it == m_namespaceURIPrefixMap.constEnd() ? QString() : *it;
}

QString XMLWriter::getNamespaceURI(const QString& prefix) const
{
    const auto it = m_prefixNamespaceURIMap.constFind(prefix);
    return it == m_prefixNamespaceURIMap.constEnd() ? QString() : *it;
}

void XMLWriter::writeNamespaceToStream(const QString& prefix, const QString& namespaceURI)
{
    if (!m_openElement)
        raise(QStringLiteral("No open start element"));
    // The attribute name uses the prefix bound to the xmlns URI ("xmlns" from the constructor).
    // ("", "urn:a") writes xmlns="urn:a" and ("a", "urn:a") writes xmlns:a="urn:a".
    const auto it = m_namespaceURIPrefixMap.constFind(XMLNSNamespaceURI);
    if (it == m_namespaceURIPrefixMap.constEnd())
        raise(QStringLiteral("Cannot declare namespace without namespace %1").arg(XMLNSNamespaceURI));
    m_writer += QLatin1Char(' ');
    m_writer += *it;
    if (!prefix.isEmpty()) {
        m_writer += QLatin1Char(':');
        m_writer += prefix;
    }
    m_writer += QStringLiteral("=\"");
    writeEscape(namespaceURI);
    m_writer += QLatin1Char('"');
}

void XMLWriter::writeCharacters(const QString& text)
{
    if (m_openElement)
        writeCloseElement(false);
    writeEscape(text);
    // Keeps the enclosing end tag on the same line as the text.
    m_emptyElement = false;
}

void XMLWriter::writeMarkup(std::initializer_list<QStringView> pieces)
{
    if (m_openElement)
        writeCloseElement(false);
    // The pieces go in unescaped, so the caller's text must already be valid in its place.
    for (const QStringView piece : pieces)
        m_writer += piece;
    m_emptyElement = false;
}

void XMLWriter::writeComment(const QString& text)
{
    writeMarkup({u"<!--", text, u"-->"});
}

void XMLWriter::writeProcessingInstruction(const QString& target, const QString& data)
{
    writeMarkup({u"<?", target, u" ", data, u"?>"});
}

void XMLWriter::writeCData(const QString& text)
{
    writeMarkup({u"<![CDATA[", text, u"]]>"});
}

void XMLWriter::write(const QString& text)
{
    // Does not close an open start tag, so text written while one is open lands inside the tag.
    m_writer += text;
}

void XMLWriter::writeEscape(const QString& text)
{
    // Copies runs of characters that need no change in a single append, breaking a run only at a
    // replaced or dropped character: "a<b" appends "a", then "&lt;", then "b". Single quotes are
    // left as they are, since every attribute value here is delimited by double quotes.
    const QChar* units = text.constData();
    const qsizetype length = text.size();
    qsizetype runStart = 0;
    auto flushRun = [&](qsizetype end) {
        if (end > runStart)
            m_writer.append(units + runStart, end - runStart);
    };
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t u = units[i].unicode();
        const char* replacement = nullptr;
        bool drop = false;
        switch (u) {
        case u'"': replacement = "&quot;"; break;
        case u'&': replacement = "&amp;"; break;
        case u'<': replacement = "&lt;"; break;
        case u'>': replacement = "&gt;"; break;
        case u'\t':
        case u'\n':
        case u'\r':
            break;
        default:
            // Controls, both halves of surrogate pairs and the two non-characters cannot stand in XML.
            drop = u < 0x20 || (u >= 0xD800 && u <= 0xDFFF) || u == 0xFFFE || u == 0xFFFF;
        }
        if (!replacement && !drop)
            continue;
        flushRun(i);
        if (replacement)
            m_writer += QLatin1String(replacement);
        // The next run starts past the handled character, whether it was replaced or dropped.
        runStart = i + 1;
    }
    flushRun(length);
}

std::optional<QByteArray> XMLWriter::toData() const
{
    // With no encoding named in the declaration, the text is encoded as UTF-8.
    const QByteArray name = m_encoding.isNull() ? QByteArray("UTF-8") : m_encoding.toLatin1();
    QStringEncoder encoder(name.constData(), QStringEncoder::Flag::Stateless);
    // An encoding name that QStringEncoder does not know gives nullopt.
    if (!encoder.isValid())
        return std::nullopt;
    QByteArray bytes = encoder.encode(m_writer);
    if (encoder.hasError())
        return std::nullopt;
    // Some encoders substitute silently; reading the bytes back shows whether anything was lost.
    QStringDecoder decoder(name.constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid() || QString(decoder.decode(bytes)) != m_writer || decoder.hasError())
        return std::nullopt;
    return bytes;
}
