/*
 * Gives every part reader the same tools: one corrupt-file error with its reason, a reader set up
 * with namespaces, attribute lookup in the Word namespace or without a prefix, and the reading of
 * on/off and twips values.
 */
#include "editor/rtf/DOCXMarkup.h"

#include <algorithm>

namespace DOCXMarkup {

platform::Error corrupt(const QString& reason)
{
    return platform::Error(platform::CocoaErrorDomain, 259,
                           {{platform::LocalizedFailureReasonKey, reason},
                            {platform::LocalizedDescriptionKey,
                             QStringLiteral("The file couldn\u2019t be opened because it isn\u2019t in the correct format.")}});
}

platform::Error declaresDocumentType()
{
    return corrupt(QStringLiteral("The Word file declares a document type."));
}

platform::Error malformed(const QXmlStreamReader& xml, const QString& part)
{
    return corrupt(QStringLiteral("The Word file\u2019s part \u201c%1\u201d is not well-formed XML (%2).")
                       .arg(part, xml.errorString()));
}

void start(QXmlStreamReader& xml, const QByteArray& bytes)
{
    xml.addData(bytes);
    // With namespaces processed, name() is the local name, and attributes can be looked up by the
    // Word namespace whatever prefix the part uses.
    xml.setNamespaceProcessing(true);
}

QString attribute(const QXmlStreamReader& xml, const QString& name)
{
    const QXmlStreamAttributes attributes = xml.attributes();
    const QStringView value = attributes.value(WordNamespace, name);
    if (!value.isNull())
        return value.toString();
    // Some writers leave the prefix off attributes.
    return attributes.value(name).toString();
}

bool hasAttribute(const QXmlStreamReader& xml, const QString& name)
{
    return xml.attributes().hasAttribute(WordNamespace, name) || xml.attributes().hasAttribute(name);
}

// An on/off property: present without a value means on.
bool toggle(const QXmlStreamReader& xml)
{
    if (!hasAttribute(xml, QStringLiteral("val")))
        return true;
    const QString value = attribute(xml, QStringLiteral("val")).toLower();
    // The test is made in lower case, so "Off" and "FALSE" read as off; any other value, an empty
    // one included, reads as on.
    return !(value == QLatin1String("0") || value == QLatin1String("false") || value == QLatin1String("off")
             || value == QLatin1String("none"));
}

double twipsAttribute(const QXmlStreamReader& xml, const QString& name)
{
    bool ok = false;
    const double value = attribute(xml, name).toDouble(&ok);
    // A twip is a twentieth of a point, so "1440" gives 72. The value is first clamped to ±633600
    // twips, which keeps results within ±31680 points.
    return ok ? std::clamp(value, -31680.0 * 20, 31680.0 * 20) / 20.0 : 0;
}

} // namespace DOCXMarkup
