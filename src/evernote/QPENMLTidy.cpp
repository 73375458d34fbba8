#include "evernote/QPENMLTidy.h"

#include "evernote/XMLWriter.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

QString replaceAll(const QString& text, const QString& pattern, const QString& replacement)
{
    const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption |
                                                     QRegularExpression::DotMatchesEverythingOption);
    QString result = text;
    result.replace(expression, replacement);
    return result;
}

// A start tag of the element (its name whole, not the start of a longer one), whose quoted
// attribute values may hold ">", or its end tag.
QRegularExpression elementTags(const QString& name)
{
    return QRegularExpression(QStringLiteral("<%1(?=[\\s/>])(?:\"[^<\"]*\"|'[^<']*'|[^<>])*+>|</%1>").arg(name),
                              QRegularExpression::CaseInsensitiveOption);
}

bool isSelfClosing(QStringView tag)
{
    return tag.size() > 3 && tag.endsWith(u"/>") && tag.at(tag.size() - 3).isSpace();
}

// Removes each element of the name, from its start tag to the end tag that closes it (elements
// of the same name inside it counted), and each self-closing tag of the name. Nothing outside an
// element goes with it: a start tag that nothing closes, and an end tag that closes nothing, stay
// as they are, with the text after them.
QString removeElements(const QString& text, const QString& name)
{
    struct Span {
        qsizetype start;
        qsizetype end;
    };
    QList<Span> spans;
    QList<qsizetype> open;
    auto tags = elementTags(name).globalMatch(text);
    while (tags.hasNext()) {
        const QRegularExpressionMatch tag = tags.next();
        const QStringView written = tag.capturedView();
        if (written.startsWith(u"</")) {
            if (!open.isEmpty())
                spans.append({open.takeLast(), tag.capturedEnd()});
        } else if (isSelfClosing(written)) {
            spans.append({tag.capturedStart(), tag.capturedEnd()});
        } else {
            open.append(tag.capturedStart());
        }
    }
    if (spans.isEmpty())
        return text;
    // An element's span comes after those of the elements inside it; those inside are skipped.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    QString result;
    result.reserve(text.size());
    qsizetype kept = 0;
    for (const Span& span : spans) {
        if (span.start < kept)
            continue;
        result.append(QStringView(text).mid(kept, span.start - kept));
        kept = span.end;
    }
    result.append(QStringView(text).mid(kept));
    return result;
}

} // namespace

QStringList QPENMLTidy::prohibitedElements()
{
    return {"applet",   "base",     "basefont", "bgsound",  "blink",    "body",      "button",   "dir",
            "embed",    "fieldset", "form",     "frame",    "frameset", "head",      "html",     "iframe",
            "ilayer",   "input",    "isindex",  "label",    "layer",    "legend",    "link",     "marquee",
            "menu",     "meta",     "noframes", "noscript", "object",   "optgroup",  "option",   "param",
            "plaintext", "script",  "select",   "style",    "textarea", "xml"};
}

QStringList QPENMLTidy::prohibitedAttributes()
{
    return {"id",          "class",      "onclick",   "ondblclick", "onmousedown", "onmousemove", "onmouseover",
            "onmouseout",  "onmouseup",  "onkeydown", "onkeypress", "onkeyup",     "onabort",     "onerror",
            "onload",      "onresize",   "onscroll",  "onunload",   "onblur",      "onchange",    "onfocus",
            "onreset",     "onselect",   "onsubmit",  "accesskey",  "clear",       "data",        "dynsrc",
            "tabindex"};
}

QStringList QPENMLTidy::html5Elements()
{
    return {"br", "hr"};
}

QString QPENMLTidy::convertHTMLBodyToENMLDocument(const QString& htmlBody)
{
    XMLWriter writer;
    writer.writeStartDocumentWithEncodingAndVersion(QStringLiteral("UTF-8"), QStringLiteral("1.0"));
    writer.write(QStringLiteral("\n"));
    writer.write(QStringLiteral("<!DOCTYPE en-note SYSTEM \"%1\">").arg(ENMLDocumentTypeURL));
    writer.write(QStringLiteral("\n"));
    writer.write(QStringLiteral("<en-note>"));

    QString body = htmlBody;
    for (const QString& name : prohibitedElements())
        body = removeElements(body, name);
    for (const QString& name : prohibitedAttributes())
        body = replaceAll(body, QStringLiteral("(%1=(\"|')[^>]+?\\2)").arg(name), QString());
    for (const QString& name : html5Elements())
        body = replaceAll(body, QStringLiteral("<(%1)\\s*>").arg(name), QStringLiteral("<%1 />").arg(name));

    writer.write(body);
    writer.write(QStringLiteral("</en-note>"));
    writer.writeEndDocument();
    return writer.toString();
}
