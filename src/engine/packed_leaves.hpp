// A paragraph's leaves packed into one byte string. Where only the HTML writer
// reads the tree, a paragraph made of nothing but text, blanks, inline HTML and
// dashes keeps them this way instead of a node each: lines such as "<!-- a"
// (a text, a dash, a text) would otherwise cost four nodes. The writer writes
// every leaf as the node it stands for.
//
// Layout: a mark byte, the address the offsets count from, then for every
// leaf its kind (one byte), the bytes skipped since the previous leaf's end
// and its length, both as base-128 varints.
#pragma once

#include "engine/node.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace markdown {

constexpr char packed_leaves_mark = '\x01';

// Whether a paragraph's own text is a packed list of leaves (a paragraph
// folded from one HTML element holds that element's text, which starts with '<').
inline bool holds_packed_leaves(std::string_view text) { return !text.empty() && text[0] == packed_leaves_mark; }

inline void append_varint(std::string& out, std::size_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

// Calls visit(kind, text) for every leaf, in order.
template <class Visit>
void for_each_packed_leaf(std::string_view packed, Visit&& visit) {
    const char* base = nullptr;
    std::memcpy(&base, packed.data() + 1, sizeof base);
    std::size_t i = 1 + sizeof base;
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
        auto kind = static_cast<std::uint16_t>(static_cast<unsigned char>(packed[i++]));
        base += varint();
        std::size_t length = varint();
        visit(kind, std::string_view(base, length));
        base += length;
    }
}

} // namespace markdown
