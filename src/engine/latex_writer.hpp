// Pieces of the LaTeX writer that its memoir and beamer variants and the
// other writers reuse. Internal.
#pragma once

#include "engine/writer.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace markdown {

void print_latex_node(text_buffer& out, md_node* n, writer_state& state);
void print_latex_string(text_buffer& out, std::string_view text);
void print_latex_url(text_buffer& out, std::string_view text);
// Width or height of an image in a form LaTeX accepts ("px" becomes "pt").
std::string latex_dimension(std::string_view text);
// The body starts with the first node that is neither metadata nor the end.
void latex_start_body(text_buffer& out, const md_node* n, writer_state& state);
// Heading text and its label; the caller writes the opening command.
void print_latex_heading_body(text_buffer& out, md_node* n, writer_state& state);
// The used notes, first referenced first; empty when no citation resolved.
std::vector<md_node*> latex_cited_sources(writer_state& state);
void print_latex_bibliography_entries(text_buffer& out, const std::vector<md_node*>& sources, writer_state& state);

} // namespace markdown
