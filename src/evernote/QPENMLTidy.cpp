#include "evernote/QPENMLTidy.h"

#include "evernote/XMLWriter.h"

#include <QRegularExpression>

namespace {

QString replaceAll(const QString& text, const QString& pattern, const QString& replacement)
{
    const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption |
                                                     QRegularExpression::DotMatchesEverythingOption);
    QString result = text;
    result.replace(expression, replacement);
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
    // The element, its attributes, then everything up to the last closing tag of that name, or a
    // self-closing ending. "[^<]*" matches exactly what a repeated "([^<]+)*" would, without the
    // exponential backtracking of the nested repetition on a long unterminated tag.
    for (const QString& name : prohibitedElements())
        body = replaceAll(body, QStringLiteral("<(%1)[^<]*(?:>(.*)</\\1>|\\s+/>)").arg(name), QString());
    for (const QString& name : prohibitedAttributes())
        body = replaceAll(body, QStringLiteral("(%1=(\"|')[^>]+?\\2)").arg(name), QString());
    for (const QString& name : html5Elements())
        body = replaceAll(body, QStringLiteral("<(%1)\\s*>").arg(name), QStringLiteral("<%1 />").arg(name));

    writer.write(body);
    writer.write(QStringLiteral("</en-note>"));
    writer.writeEndDocument();
    return writer.toString();
}
