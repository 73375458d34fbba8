#pragma once
// Fills a format of the string tables ("%@ %.0fpt", "%d %@") with its arguments in order: "%@"
// takes any value as text, "%d" and "%ld" an integer, "%.Nf" a number with N decimals, "%%" a
// percent sign. The tables keep these printf-style placeholders, so translations keep them too.

#include <QString>
#include <QVariantList>

QString formatString(const QString& format, const QVariantList& arguments);
