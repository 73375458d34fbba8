#pragma once
// The document-wide values an RTF file carries beside its text: paper size, margins and the
// default tab interval, in points. Values absent from a file stay unset.

#include <QMarginsF>
#include <QSizeF>

#include <optional>

struct RTFDocumentInfo {
    std::optional<QSizeF> paperSize;
    std::optional<QMarginsF> margins;
    std::optional<double> defaultTabInterval;
};
