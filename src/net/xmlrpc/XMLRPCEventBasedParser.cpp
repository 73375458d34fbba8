/*
 * Streams a reply through QXmlStreamReader and builds one QVariant from it. Until the first value
 * element, the loop only notes a fault element. From then on, each event goes to the current
 * builder, and the builder it answers takes the next event. Refusals met while reading are raised
 * as reader errors, which end the loop and are reported with line and column: depth, budget,
 * declarations, entities, or a builder's own refusal.
 */
#include "net/xmlrpc/XMLRPCEventBasedParser.h"

#include "net/ReplyBudget.h"
#include "net/xmlrpc/XMLRPCEventBasedParserDelegate.h"

#include <QXmlStreamReader>

#include <memory>

XMLRPCEventBasedParser::XMLRPCEventBasedParser(const QByteArray& data) : m_data(data) {}

QVariant XMLRPCEventBasedParser::parse()
{
    if (m_parsed)
        return m_result;
    m_parsed = true;
    if (m_data.size() > maximumSize) {
        m_error = QStringLiteral("The document is larger than %1 bytes.").arg(maximumSize);
        return m_result;
    }

    QXmlStreamReader reader(m_data);
    std::unique_ptr<XMLRPCEventBasedParserDelegate> root;
    XMLRPCEventBasedParserDelegate* current = nullptr;
    bool rootClosed = false;
    int depth = 0;
    // The allowance grows with the reply: a 1000-byte reply may spend 6000, that is 64 for each
    // value, member or name element and two per character of text that is not whitespace.
    net::ReplyBudget budget(m_data.size(), budgetPerReplyByte);
    const auto overBudget = [&reader] {
        reader.raiseError(QStringLiteral("The document describes more values than its size allows."));
    };

    // raiseError makes atEnd() true, so any refusal stops the loop at the next check.
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            reader.raiseError(QStringLiteral("Document type declarations are not accepted."));
            break;
        case QXmlStreamReader::EntityReference:
            reader.raiseError(QStringLiteral("Undeclared entity \"%1\".").arg(reader.name()));
            break;
        case QXmlStreamReader::StartElement: {
            if (++depth > maximumDepth) {
                reader.raiseError(QStringLiteral("The document is nested deeper than %1 elements.").arg(maximumDepth));
                break;
            }
            const QStringView name = reader.name();
            if (current) {
                if ((name == u"value" || name == u"member" || name == u"name") && !budget.spend(valueCost)) {
                    overBudget();
                    break;
                }
                current = current->startElement(name);
            } else if (!root) {
                if (name == u"fault") {
                    m_isFault = true;
                } else if (name == u"value") {
                    root = std::make_unique<XMLRPCEventBasedParserDelegate>(nullptr);
                    current = root.get();
                }
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            if (current) {
                QString refusal;
                current = current->endElement(reader.name(), &refusal);
                // A refusal becomes a reader error so the document is reported as malformed; a
                // null answer means the root's own value element has closed.
                if (!refusal.isNull())
                    reader.raiseError(refusal);
                else if (!current)
                    rootClosed = true;
            }
            break;
        case QXmlStreamReader::Characters:
            if (current) {
                // Text that is only whitespace is charged nothing, but is still handed to the
                // builder.
                if (!reader.isWhitespace() && !budget.spend(2 * reader.text().size())) {
                    overBudget();
                    break;
                }
                current->characters(reader.text());
            }
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        m_error = QStringLiteral("%1 (line %2, column %3)")
                      .arg(reader.errorString())
                      .arg(reader.lineNumber())
                      .arg(reader.columnNumber());
        return m_result;
    }
    if (root && rootClosed)
        m_result = root->elementValue();
    return m_result;
}
