// A paragraph's leaves, or a table row's cells, packed into one byte string.
// Where writers read folded content, a paragraph made of nothing but text,
// blanks, inline HTML, dashes, hard line breaks, scripts and spans of one text
// keeps them this way instead of a node each (lines such as "<!-- a", a text,
// a dash and a text, would otherwise cost four nodes), and so does a row of
// cells that hold one text or nothing. Writers read every leaf as the node it
// stands for; a span of one reference ("*[a]*") as the span and the reference.
//
// Layout: a mark byte, the address of the first leaf's text in six bytes
// (user-space addresses fit in 48 bits, as for the node's own text), then for
// every leaf its kind (one byte), the bytes skipped since the previous leaf's
// end and its length, both as base-128 varints. A leaf without text (an empty
// cell) skips nothing and has length 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace markdown {

constexpr char packed_leaves_mark = '\x01';
constexpr std::size_t packed_address_bytes = 6;
constexpr std::size_t packed_header_bytes = 1 + packed_address_bytes;

// Whether a node's own text is a packed list of leaves.
inline bool holds_packed_leaves(std::string_view text) { return !text.empty() && text[0] == packed_leaves_mark; }

// A paragraph without children whose own text is not packed leaves holds one
// leaf: an inline HTML element (a tag, comment or entity, which starts with
// '<' or '&') or a text that starts otherwise. A paragraph of one text that
// starts with one of these keeps it packed.
inline bool folded_leaf_is_html(std::string_view text) { return !text.empty() && (text[0] == '<' || text[0] == '&'); }
inline bool may_fold_as_one_text(std::string_view text) {
    return !text.empty() && !holds_packed_leaves(text) && !folded_leaf_is_html(text);
}

// Packs leaves in source order into out (whose storage is reused).
class packed_leaves_builder {
public:
    packed_leaves_builder(std::string& out, const char* first_text) : out_(out), end_(first_text) {
        out_.assign(1, packed_leaves_mark);
        auto address = reinterpret_cast<std::uintptr_t>(first_text);
        for (std::size_t i = 0; i < packed_address_bytes; ++i) out_.push_back(static_cast<char>(address >> (8 * i)));
    }
    // Carries on after prefix, leaves packed before whose last text ends at end.
    packed_leaves_builder(std::string& out, std::string_view prefix, const char* end) : out_(out), end_(end) {
        out_.assign(prefix);
    }
    // Where the last leaf added ends (the first text before any).
    const char* end() const { return end_; }
    // text, when given, starts at or after the previous leaf's end.
    void add(std::uint16_t kind, const char* text, std::size_t length) {
        out_.push_back(static_cast<char>(kind));
        varint(text ? static_cast<std::size_t>(text - end_) : 0);
        varint(text ? length : 0);
        if (text) end_ = text + length;
    }

private:
    void varint(std::size_t value) {
        while (value >= 0x80) {
            out_.push_back(static_cast<char>((value & 0x7F) | 0x80));
            value >>= 7;
        }
        out_.push_back(static_cast<char>(value));
    }
    std::string& out_;
    const char* end_;
};

// Calls visit(kind, text) for every leaf, in order; visit(kind, text, at)
// also gets the offset of the leaf's kind byte in packed.
template <class Visit>
void for_each_packed_leaf(std::string_view packed, Visit&& visit) {
    std::uintptr_t address = 0;
    for (std::size_t i = 0; i < packed_address_bytes; ++i)
        address |= static_cast<std::uintptr_t>(static_cast<unsigned char>(packed[1 + i])) << (8 * i);
    const char* end = reinterpret_cast<const char*>(address);
    std::size_t i = 1 + packed_address_bytes;
    auto varint = [&] {
        std::size_t value = 0;
        for (unsigned shift = 0; i < packed.size(); shift += 7) {
            auto byte = static_cast<unsigned char>(packed[i++]);
            value |= static_cast<std::size_t>(byte & 0x7F) << shift;
            if (!(byte & 0x80)) break;
        }
        return value;
    };
    while (i < packed.size()) {
        const std::size_t at = i;
        auto kind = static_cast<std::uint16_t>(static_cast<unsigned char>(packed[i++]));
        end += varint();
        std::size_t length = varint();
        if constexpr (std::is_invocable_v<Visit, std::uint16_t, std::string_view, std::size_t>)
            visit(kind, std::string_view(end, length), at);
        else
            visit(kind, std::string_view(end, length));
        end += length;
    }
}

} // namespace markdown
