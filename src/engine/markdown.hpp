// The Markdown engine's entry points: whole conversions, parses into a tree,
// and the metadata queries. Conversions share nothing, so any number may run
// on different threads at once.
#pragma once

#include "engine/node.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace markdown {

// A parsed document: the node list and the arena that owns it (and the text
// its nodes point into).
struct md_tree {
    std::unique_ptr<node_arena> arena = std::make_unique<node_arena>();
    md_node* root = nullptr;
};

// Source text (UTF-8), option bits and output format in; the written text out.
// Empty for a source that holds nothing, for a failed parse and for a format
// that cannot be written. The engine prints nothing: the problems it met (an
// unknown format, output that could not grow, a node a writer has no case
// for) are added to problems when given. A text that would be incomplete is
// never given: it is empty, and a problem says why.
std::string convert_markdown_text(std::string_view source, std::uint64_t options, int format,
                                  std::vector<std::string>* problems = nullptr);
// The same for a source the caller gives up: the conversion keeps it as its
// own text instead of copying it, so a large document is held once.
std::string convert_owned_markdown_text(std::string&& source, std::uint64_t options, int format,
                                        std::vector<std::string>* problems = nullptr);

// Takes a conversion's text in pieces, in order, as it is written, so that a
// large output need not be held whole. write returns false when the text
// cannot go where it is meant to go: the conversion then fails.
class output_sink {
public:
    virtual ~output_sink() = default;
    virtual bool write(std::string_view text) = 0;
};

// convert_markdown_text for a caller that takes the text as it comes: it goes
// to sink in pieces of about a megabyte (none for a source that holds
// nothing), and the pieces together are the text convert_markdown_text gives.
// Returns whether the text is complete. False for an unknown format, out of
// memory or a sink that refused: then a problem says why, and whatever the
// sink was given already is the front of an unfinished text.
bool convert_markdown_to_sink(std::string_view source, std::uint64_t options, int format, output_sink& sink,
                              std::vector<std::string>* problems = nullptr);
// The same for a source the caller gives up (see convert_owned_markdown_text).
bool convert_owned_markdown_to_sink(std::string&& source, std::uint64_t options, int format, output_sink& sink,
                                    std::vector<std::string>* problems = nullptr);

// The full parse: latexmode, CriticMarkup pre-pass, preformatting, the start
// rule of the format, raw-block expansion and the heading-label references.
// The tree's root is null when the source holds nothing.
md_tree parse_markdown_document(std::string_view text, std::uint64_t options, int format);

// Parses a text unchanged with the document rule and expands its raw blocks.
md_node* parse_markdown_fragment(node_arena& arena, std::string_view text, std::uint64_t options);

// Replaces every RAW node of the list (and of its descendants) by its parsed content.
void expand_raw_blocks(node_arena& arena, md_node*& list, std::uint64_t options);

// Tabs to four-column stops and two closing newlines.
std::string preformat_text(std::string_view text);

// Metadata entries: nullopt when the key is absent.
std::optional<std::string> markdown_metadata_value(std::string_view text, std::uint64_t options,
                                                   std::string_view key);
bool markdown_has_metadata(std::string_view text, std::uint64_t options);
std::string markdown_metadata_keys(std::string_view text, std::uint64_t options);

// Writes a prepared tree in one output format (the writer dispatch). The tree
// is changed on the way (abbreviations and definitions are detached), so a
// tree is written once.
std::string write_node_tree(md_node* tree, node_arena& arena, int format, std::uint64_t options,
                            std::vector<std::string>* problems = nullptr);

} // namespace markdown
