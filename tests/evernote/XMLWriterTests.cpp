// The streaming XML writer: layout of tags, escaping, namespace scoping and misuse.

#include "evernote/ENException.h"
#include "evernote/XMLWriter.h"

#include <gtest/gtest.h>

namespace {

// Runs f and returns the reason of the ENException it throws, after checking that the exception is
// named XMLWriterException and carries no user info. When f throws nothing it returns a marker
// text, so a test expecting a reason fails with a readable value. Exceptions of any other type are
// not caught and leave the test.
QString reasonOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ENException& e) {
        EXPECT_EQ(e.name(), QStringLiteral("XMLWriterException"));
        EXPECT_FALSE(e.userInfo().has_value());
        return e.reason();
    }
    return QStringLiteral("(no exception)");
}

// The declaration puts version before encoding and ends with " ?>", and the first tag follows on a
// new line. "<" in text becomes "&lt;". Since the declared encoding is UTF-8, toData gives exactly
// the UTF-8 of toString.
TEST(XMLWriter, DeclarationElementAndEscapedText)
{
    XMLWriter w;
    w.writeStartDocumentWithEncodingAndVersion(QStringLiteral("UTF-8"), QStringLiteral("1.0"));
    w.writeStartElement(QStringLiteral("a"));
    w.writeCharacters(QStringLiteral("1 < 2"));
    w.writeEndElement();
    EXPECT_EQ(w.toString(), QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<a>1 &lt; 2</a>"));
    EXPECT_EQ(w.toData(), w.toString().toUtf8());
}

// With no arguments the declaration carries version 1.0 and no encoding. Starting the document a
// second time throws.
TEST(XMLWriter, DeclarationDefaults)
{
    XMLWriter w;
    w.writeStartDocument();
    EXPECT_EQ(w.toString(), QStringLiteral("<?xml version=\"1.0\" ?>"));
    EXPECT_EQ(reasonOf([&] { w.writeStartDocument(); }), QStringLiteral("Document has already been started"));
}

// Three ways to end an element with no content. By default it collapses to "<e />". Turning
// automatic empty elements off, or ending the element by name, writes a separate end tag. In case
// d, an empty element written while "<p>" is still open closes that start tag first, goes on its
// own indented line, and p's end tag then gets its own line.
TEST(XMLWriter, EmptyElementForms)
{
    XMLWriter a;
    a.writeStartElement(QStringLiteral("e"));
    a.writeEndElement();
    EXPECT_EQ(a.toString(), QStringLiteral("\n<e />")) << "the first tag is preceded by the line break";

    XMLWriter b;
    b.setAutomaticEmptyElements(false);
    b.writeStartElement(QStringLiteral("e"));
    b.writeEndElement();
    EXPECT_EQ(b.toString(), QStringLiteral("\n<e></e>"));

    XMLWriter c;
    c.writeStartElement(QStringLiteral("e"));
    c.writeEndElement(QStringLiteral("e"));
    EXPECT_EQ(c.toString(), QStringLiteral("\n<e></e>"));

    XMLWriter d;
    d.writeStartElement(QStringLiteral("p"));
    d.writeEmptyElement(QStringLiteral("br"));
    d.writeEndElement();
    EXPECT_EQ(d.toString(), QStringLiteral("\n<p>\n\t<br />\n</p>")) << "an open start tag is closed first";
}

// The attribute value is delimited by double quotes, so only the double quote and the ampersand
// are escaped and the apostrophe stays. A child holding text stays on one line. After both ends,
// level() is back to 0.
TEST(XMLWriter, NestingIndentsAndPutsEndTagsUnderStartTags)
{
    XMLWriter w;
    w.writeStartElement(QStringLiteral("parent"));
    w.writeAttribute(QStringLiteral("k"), QStringLiteral("a\"b&'"));
    w.writeStartElement(QStringLiteral("child"));
    w.writeCharacters(QStringLiteral("t"));
    w.writeEndElement();
    w.writeEndElement();
    EXPECT_EQ(w.toString(),
              QStringLiteral("\n<parent k=\"a&quot;b&amp;'\">\n\t<child>t</child>\n</parent>"));
    EXPECT_EQ(w.level(), 0);
}

// With a null line break and a null indentation, nothing at all goes between tags, not even the
// break before the first tag. writeEndDocument closes b as empty and a with an end tag.
TEST(XMLWriter, NoLineBreakOrIndentationWhenNull)
{
    XMLWriter w;
    w.setLineBreak(QString());
    w.setIndentation(QString());
    w.writeStartElement(QStringLiteral("a"));
    w.writeStartElement(QStringLiteral("b"));
    w.writeEndDocument();
    EXPECT_EQ(w.toString(), QStringLiteral("<a><b /></a>"));
}

// On an empty writer writeEndDocument writes nothing, and writing can go on afterwards. The second
// call closes the three open elements innermost first, each end tag at its start tag's
// indentation. After that no element is open, so one more end element throws.
TEST(XMLWriter, EndDocumentClosesEverything)
{
    XMLWriter w;
    w.writeEndDocument();
    EXPECT_EQ(w.toString(), QString());
    w.writeStartElement(QStringLiteral("a"));
    w.writeStartElement(QStringLiteral("b"));
    w.writeStartElement(QStringLiteral("c"));
    w.writeCharacters(QStringLiteral("x"));
    w.writeEndDocument();
    EXPECT_EQ(w.toString(), QStringLiteral("\n<a>\n\t<b>\n\t\t<c>x</c>\n\t</b>\n</a>"));
    EXPECT_EQ(reasonOf([&] { w.writeEndElement(); }),
              QStringLiteral("Cannot write more end elements than start elements."));
}

// Comment, CDATA, processing instruction and raw text go out verbatim, with no escaping and no
// line breaks or indentation between them; the "<" inside the comment and the "<&>" in CDATA stay
// as given.
TEST(XMLWriter, OtherContent)
{
    XMLWriter w;
    w.writeStartElement(QStringLiteral("a"));
    w.writeComment(QStringLiteral(" c<"));
    w.writeCData(QStringLiteral("<&>"));
    w.writeProcessingInstruction(QStringLiteral("pi"), QStringLiteral("d"));
    w.write(QStringLiteral("<raw/>"));
    w.writeEndElement();
    EXPECT_EQ(w.toString(), QStringLiteral("\n<a><!-- c<--><![CDATA[<&>]]><?pi d?><raw/></a>"));
}

// The expected text keeps tab, line feed, carriage return and the apostrophe unescaped. Of the
// characters from the lone surrogate on, only U+FFFD remains, and the form feed is gone.
TEST(XMLWriter, EscapingDropsWhatXMLCannotHold)
{
    XMLWriter w;
    const QChar lone(char16_t(0xD800));
    QString text = QStringLiteral("a\fb\tc\nd\re'");
    text += lone;
    text += QStringLiteral("\U0001F600");
    text += QChar(char16_t(0xFFFE));
    text += QChar(char16_t(0xFFFD));
    w.writeCharacters(text);
    EXPECT_EQ(w.toString(), QStringLiteral("ab\tc\nd\re'\uFFFD"));
}

// The xml and xmlns prefixes are bound from the start. A prefix set before a start element is
// declared on that element, and xml:lang needs no declaration. Rebinding n while root is open
// throws. The expected tag lists the attribute, then the default namespace, then xmlns:n. The leaf
// in the default namespace gets no prefix. Ending root drops both bindings, so n can be set again.
TEST(XMLWriter, NamespacesAreDeclaredAndScoped)
{
    const QString ns = QStringLiteral("urn:n");
    XMLWriter w;
    EXPECT_EQ(w.getPrefix(XMLWriter::XMLNamespaceURI), QStringLiteral("xml"));
    EXPECT_EQ(w.getNamespaceURI(QStringLiteral("xmlns")), XMLWriter::XMLNSNamespaceURI);
    w.setPrefix(QStringLiteral("n"), ns);
    w.writeStartElementWithNamespace(ns, QStringLiteral("root"));
    w.writeAttributeWithNamespace(XMLWriter::XMLNamespaceURI, QStringLiteral("lang"), QStringLiteral("en"));
    EXPECT_EQ(reasonOf([&] { w.setPrefix(QStringLiteral("n"), QStringLiteral("urn:other")); }),
              QStringLiteral("Prefix n has already been set"));
    w.writeDefaultNamespace(QStringLiteral("urn:d"));
    w.writeEmptyElementWithNamespace(QStringLiteral("urn:d"), QStringLiteral("leaf"));
    w.writeEndElement();
    EXPECT_EQ(w.toString(), QStringLiteral("\n<n:root xml:lang=\"en\" xmlns=\"urn:d\" xmlns:n=\"urn:n\">\n\t<leaf />\n</n:root>"));
    EXPECT_TRUE(w.getPrefix(ns).isNull()) << "the binding ended with its element";
    EXPECT_TRUE(w.getNamespaceURI(QString()).isNull());
    w.setPrefix(QStringLiteral("n"), ns);
    EXPECT_EQ(w.getPrefix(ns), QStringLiteral("n"));
    EXPECT_EQ(w.getPrefix(XMLWriter::XMLNSNamespaceURI), QStringLiteral("xmlns")) << "fixed bindings stay";
}

// Attributes, closing a start tag and namespace declarations all need an open start tag. The
// default namespace can be set once, and its URI then cannot also take a prefix. An element in a
// namespace with no binding is refused.
TEST(XMLWriter, Misuse)
{
    XMLWriter w;
    EXPECT_EQ(reasonOf([&] { w.writeAttribute(QStringLiteral("a"), QStringLiteral("b")); }),
              QStringLiteral("No open start element"));
    EXPECT_EQ(reasonOf([&] { w.writeCloseStartElement(); }), QStringLiteral("No open start element"));
    EXPECT_EQ(reasonOf([&] { w.writeNamespace(QStringLiteral("p"), QStringLiteral("urn:p")); }),
              QStringLiteral("No open start element"));
    EXPECT_EQ(reasonOf([&] { w.setPrefix(QStringLiteral("p"), QString()); }), QStringLiteral("Namespace cannot be NULL"));
    EXPECT_EQ(reasonOf([&] { w.setPrefix(QString(), QStringLiteral("urn:p")); }), QStringLiteral("Prefix cannot be NULL"));
    w.setDefaultNamespace(QStringLiteral("urn:d"));
    EXPECT_EQ(reasonOf([&] { w.setDefaultNamespace(QStringLiteral("urn:e")); }),
              QStringLiteral("Default namespace has already been set"));
    EXPECT_EQ(reasonOf([&] { w.setPrefix(QStringLiteral("q"), QStringLiteral("urn:d")); }),
              QStringLiteral("Name namespace urn:d has already been set"));
    EXPECT_EQ(reasonOf([&] { w.writeStartElementWithNamespace(QStringLiteral("urn:x"), QStringLiteral("a")); }),
              QStringLiteral("Unknown namespace URI urn:x"));
}

// A null version still writes 1.0. Raw write adds no line break, so é follows the declaration
// directly as the single byte 0xE9. The euro sign has no ISO-8859-1 byte, so toData gives no value
// instead of substituting one.
TEST(XMLWriter, ToDataRefusesLoss)
{
    XMLWriter w;
    w.writeStartDocumentWithEncodingAndVersion(QStringLiteral("ISO-8859-1"), QString());
    w.write(QStringLiteral("\u00e9"));
    EXPECT_EQ(w.toData(), QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\xe9"));
    w.write(QStringLiteral("\u20ac"));
    EXPECT_FALSE(w.toData().has_value());
}

} // namespace
