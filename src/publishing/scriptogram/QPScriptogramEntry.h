#pragma once
// A Scriptogram post: its title and its raw Markdown, each percent-encoded for the form body.

#include "publishing/QPPublishingService.h"

class QPScriptogramEntry : public QPPublishingEntry {
public:
    QString name;
    QString text;

    QString nameURLEncoded() const { return formEncoded(name); }
    QString textURLEncoded() const { return formEncoded(text); }

    // The UTF-8 bytes with everything but ASCII letters, digits, "-", "_" and "." percent-escaped
    // (upper-case hexadecimal).
    static QString formEncoded(const QString& string);
};
