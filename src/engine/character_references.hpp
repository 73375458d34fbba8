// Character references of HTML: the named set ("amp", "copy", "mdash", ...).
#pragma once

#include <optional>
#include <string_view>

namespace markdown {

// The character a name stands for ("amp" gives '&'), or nothing for an unknown name.
std::optional<char32_t> named_character_reference(std::string_view name);

} // namespace markdown
