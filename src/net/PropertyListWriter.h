#pragma once
// Writes property-list values (maps, lists, texts, numbers, booleans, bytes, dates) as an XML
// property list, version 1.0.

#include "platform/Error.h"

#include <QByteArray>
#include <QVariant>

#include <optional>

namespace net {

// The XML document, or nothing (and *error set) for a value a property list cannot hold.
std::optional<QByteArray> xmlPropertyListData(const QVariant& value, platform::Error* error = nullptr);

} // namespace net
