// Transclusion: "{{file}}" markers in a Markdown source are replaced by the
// named files' text, recursively, before the source is converted. Reading
// files is this step's only effect; nothing is read unless it is called.
#pragma once

#include "engine/text_buffer.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace markdown {

// Deepest chain of files included from one another; deeper markers stay.
constexpr int max_transclusion_depth = 32;
// Included text may add this many bytes to the source, or this many times
// the source's size when that is more, counted once for the whole result: a
// file is included with everything it includes in turn, or its marker stays
// (a file whose expansion alone passes the bound stays a marker wherever it
// is named; the markers of the source are taken in order while what they add
// fits).
constexpr std::size_t max_transcluded_bytes = 64u << 20;
constexpr std::size_t transcluded_bytes_per_source_byte = 100;

// Replaces the markers of `source` in place. A file's expansion at one place
// (its folder, depth and the files of its chain it would name again) is made
// once and copied wherever it recurs, so a chain of files each naming the
// next several times costs the size of the result. Relative names are read from
// `folder` (joined with the source's transcludebase metadata value). Files are
// known by their canonical path, so a file is never included inside itself,
// however it is spelled, nor inside a file whose path stands as a whole line
// in `parents`. Only regular files are read. A name ending in ".*" takes the
// extension of `format` (0 keeps it literal). With a manifest, every path
// looked up is listed in it once.
void transclude_source(text_buffer& source, std::string_view folder, std::string_view parents, int format,
                       text_buffer* manifest);

// mmdfooter / mmdheader metadata become markers at the end / after the metadata.
void append_footer_include(text_buffer& source);
void prepend_header_include(text_buffer& source);

std::string join_path(std::string_view folder, std::string_view name);
struct split_path_result {
    std::string folder;
    std::string name;
};
split_path_result split_path(std::string_view path);
// Where the text proper starts: after a metadata block, else after a byte-order mark.
std::size_t strip_metadata_and_bom(std::string_view text);

} // namespace markdown
