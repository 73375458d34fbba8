// Pieces of the LaTeX writer that its memoir and beamer variants and the
// other writers reuse. Internal.
#pragma once

#include "engine/writer.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace markdown {

void print_latex_node(text_buffer& out, md_node* n, writer_state& state);
void print_latex_node_tree(text_buffer& out, md_node* list, writer_state& state);
// The abbreviations (unless the document starts with metadata, which writes
// them), the tree and its end, each node by print.
void print_latex_family_document(text_buffer& out, md_node* tree, writer_state& state,
                                 void (*print)(text_buffer& out, md_node* list, writer_state& state));
void print_latex_string(text_buffer& out, std::string_view text);
void print_latex_url(text_buffer& out, std::string_view text);
// Text that stands in a command's argument as a name (a label, a citation or
// glossary key, a file, a package, a listing language): the characters that
// could end the argument, start a command or a comment, or spell one with
// "^^" (backslash, braces, "%", "#", "^", line ends and other controls) are
// left out, and so are those in `also` (option separators, say).
void print_latex_argument(text_buffer& out, std::string_view text, std::string_view also = {});
// Code for a verbatim or listing environment: written as it is, except that
// an end of the environment inside it is broken up so that it stays text.
void print_latex_verbatim(text_buffer& out, std::string_view text, std::string_view environment);
// A code block: a listing in the fence's language, or verbatim text. Set off
// (memoir), it is indented and each end of it has a line of its own.
void print_latex_code_block(text_buffer& out, const md_node* n, writer_state& state, bool set_off);
// A definition list or one definition, its blocks written by print.
void print_latex_definitions(text_buffer& out, md_node* n, writer_state& state,
                             void (*print)(text_buffer& out, md_node* list, writer_state& state));
// Width or height of an image in a form LaTeX accepts ("px" becomes "pt").
std::string latex_dimension(std::string_view text);
// The body starts with the first node that is neither metadata nor the end.
void latex_start_body(text_buffer& out, const md_node* n, writer_state& state);
// The footer the metadata names and, for a whole document, its end.
void print_latex_document_end(text_buffer& out, writer_state& state);
// Heading text and its label; the caller writes the opening command.
void print_latex_heading_body(text_buffer& out, md_node* n, writer_state& state);
// How many notes are used so far (the first so many of used_by_number, first
// referenced first); 0 when no citation resolved.
std::size_t latex_cited_sources(writer_state& state);
void print_latex_bibliography_entries(text_buffer& out, std::size_t sources, writer_state& state);

} // namespace markdown
