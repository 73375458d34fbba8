// The LaTeX writer: body text, metadata definitions, bibliography and the
// end of the document. The memoir and beamer variants hand it every node
// they do not write themselves.
#include "engine/latex_writer.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace markdown {

namespace {

// Turns a parsed markdown node tree into LaTeX text. print_latex_node switches on each node's key,
// writes simple nodes in place, and passes metadata keys, links, images, notes, citations and
// table cells to the callbacks gathered in latex_format. A node with no case of its own goes to
// the shared printers, then to critic handling, and is reported as unknown if neither takes it.
// writer_state carries the state these steps share: whether a complete document is written and its
// head closed, heading and footnote nesting, the table column and alignment, and the used notes
// that the bibliography reads when DOCUMENTEND is printed. Escaping is split three ways:
// print_latex_string for body text, print_latex_url for href targets, and print_latex_argument for
// command arguments, which drops characters instead of escaping them. The quote-mark table holds
// one row of four glyphs per quote language, then the LaTeX forms for the en dash, em dash,
// ellipsis and apostrophe.
const mark_glyphs latex_marks = {
    {
        {"`", "'", "``", "''"},                          // English
        {"`", "'", "\xE2\x80\x9E", "''"},                // Dutch
        {"'", "'", "\xC2\xAB", "\xC2\xBB"},              // French
        {"\xE2\x80\x9A", "`", "\xE2\x80\x9E", "``"},     // German
        {"\xE2\x80\xBA", "\xE2\x80\xB9", "\xC2\xBB", "\xC2\xAB"},  // German guillemets
        {"'", "'", "''", "''"},                          // Swedish
    },
    "--", "---", "{\\ldots}", "'",
};

// Rewrites every key's text into its label form and stores it back in the node. It returns true if
// any key is not one of the eight listed format or HTML settings. A block made only of those keys
// returns false.
bool metadata_needs_complete_document(md_node* metadata, node_arena& arena) {
    bool needed = false;
    // The loop never stops early, because every key must be normalized even after `needed` is set.
    for (md_node* key = metadata->children; key; key = key->next) {
        std::string form = label_from_string(key->text());
        key->str = arena.store(form);
        if (form != "baseheaderlevel" && form != "xhtmlheaderlevel" && form != "htmlheaderlevel" &&
            form != "latexheaderlevel" && form != "odfheaderlevel" && form != "xhtmlheader" &&
            form != "htmlheader" && form != "quoteslanguage")
            needed = true;
    }
    return needed;
}

// Normalizes the key, then lets read_format_setting take format settings such as latexheaderlevel.
// That check comes before the snippet test, so those settings apply in snippets too. In snippet
// mode nothing else is written. Keys that match no branch become a macro of their own name, e.g.
// key "mykey" becomes \def\mykey{...} holding the value's children.
void print_metakey(text_buffer& out, md_node* n, writer_state& state) {
    n->str = state.arena.store(label_from_string(n->text()));
    std::string_view key = n->text();
    md_node* value = n->children;
    if (read_format_setting(key, value, state, {"latexheaderlevel"})) return;
    if (state.options & OPT_SNIPPET) return;
    // Wraps the value, rendered through print_latex_node, in the given opening and a closing
    // brace.
    auto definition = [&](const char* name) {
        out.append(name);
        print_latex_node(out, value, state);
        out.append("}\n");
    };
    // title, author and date go through the LaTeX printer. latextitle and latexauthor paste the
    // value's plain text unescaped, so raw LaTeX in them survives.
    if (key == "title") definition("\\def\\mytitle{");
    else if (key == "latextitle") out.appendf("\\def\\mytitle{%s}\n", metadata_value_text(value).c_str());
    else if (key == "author") definition("\\def\\myauthor{");
    else if (key == "latexauthor") out.appendf("\\def\\myauthor{%s}\n", metadata_value_text(value).c_str());
    else if (key == "date") definition("\\def\\mydate{");
    else if (key == "copyright") definition("\\def\\mycopyright{");
    else if (key == "css" || key == "xhtmlheader" || key == "htmlheader" || key == "mmdfooter" ||
             key == "mmdheader" || key == "lang") {
    } else if (key == "latexinput") {
        // The file name is written through print_latex_argument, which drops braces, backslashes
        // and the other characters it filters.
        out.append("\\input{");
        print_latex_argument(out, metadata_value_text(value));
        out.append("}\n");
    } else if (key == "latexfooter") {
        // Only stored here. print_latex_document_end writes it as an \input after the
        // bibliography.
        state.latex_footer = metadata_value_text(value);
        state.has_latex_footer = true;
    } else if (key == "bibtex") {
        // Defines \bibliocommand as the \bibliography call, with the value as its argument.
        out.append("\\def\\bibliocommand{\\bibliography{");
        print_latex_argument(out, metadata_value_text(value));
        out.append("}}\n");
    } else {
        out.append("\\def\\");
        print_latex_string(out, key);
        out.append("{");
        print_children(out, n, state);
        out.append("}\n");
    }
}

// A $$ or $ span whose body starts with "\begi" loses its dollar delimiters, so the environment
// stands alone. For example, "$$\begin{align}x\end{align}$$" drops two characters from each end.
// Every other dollar span is copied as is, and so is any text shorter than five characters without
// a leading dollar.
void print_math(text_buffer& out, std::string_view text) {
    auto opens_environment = [](std::string_view rest) { return rest.substr(0, 5) == "\\begi"; };
    if (text.substr(0, 2) == "$$") {
        // The size checks keep substr's length from going negative on texts such as "$$" or "$".
        if (text.size() >= 4 && opens_environment(text.substr(2))) out.append(text.substr(2, text.size() - 4));
        else out.append(text);
    } else if (text.substr(0, 1) == "$") {
        if (text.size() >= 2 && opens_environment(text.substr(1))) out.append(text.substr(1, text.size() - 2));
        else out.append(text);
    } else if (text.size() >= 5) {
        // Without dollars, the environment test looks past two leading characters, and the body
        // drops two leading and three trailing ones.
        if (opens_environment(text.substr(2))) {
            out.append(text.substr(2, text.size() - 5));
            return;
        }
        // Text ending in ']' keeps everything but its last three characters and is closed with
        // "\]". Any other text trades its first two and last three characters for single dollars,
        // so a 9-character text keeps its characters 2 to 5.
        bool bracket = text.back() == ']';
        std::string_view rest = text.substr(0, text.size() - 3);
        if (bracket) {
            out.append(rest);
            out.append("\\]");
        } else {
            out.append("$");
            out.append(rest.substr(2));
            out.append("$");
        }
    } else {
        out.append(text);
    }
}

// An unresolved reference is written back as bracketed source text by print_unresolved. A resolved
// one becomes an \autoref for "#" anchors, a bare \href when the shown text is the URL itself, or
// otherwise an \href plus a footnote that spells out the URL.
void print_link(text_buffer& out, md_node* n, writer_state& state) {
    std::string label;
    link_record* target = reference_target(n, label, state);
    if (!target) {
        print_unresolved(out, n, "[", label, state);
        return;
    }
    text_buffer shown;
    // `shown` is the LaTeX of the link text and `plain` its unformatted text. Only `plain` is
    // compared with the URL.
    print_latex_node_tree(shown, n->children, state);
    std::string plain = node_list_text(n->children);
    std::string_view url = target->url.view();
    if (url.substr(0, 1) == "#") {
        // A labelled internal link reads "text (\autoref{x})". An empty link text gives just the
        // \autoref.
        if (!shown.empty()) {
            out.append(shown.view());
            out.append(" (");
        }
        out.append("\\autoref{");
        // Prefers the target's own label. Otherwise the anchor without its '#' is used.
        print_latex_argument(out, !target->label.null() ? target->label.view() : url.substr(1));
        out.append("}");
        if (!shown.empty()) out.append(")");
    } else if (plain == url || (url.size() > 7 && plain == url.substr(7))) {
        out.append("\\href{");
        print_latex_url(out, url);
        out.append("}{");
        out.append(shown.view());
        out.append("}");
    } else {
        out.append("\\href{");
        print_latex_url(out, url);
        out.append("}{");
        out.append(shown.view());
        out.append("}");
        // print_latex_heading_body sets in_heading around heading text, so links inside headings
        // get no URL footnote.
        if (!state.in_heading) {
            out.append("\\footnote{\\href{");
            print_latex_url(out, url);
            out.append("}{");
            print_latex_string(out, url);
            out.append("}}");
        }
    }
}

// Block images are padded into their own paragraph and wrapped in a figure with an optional
// caption and label. Inline images write only the \includegraphics call. An unresolved reference
// is written back as "![...]" source text.
void print_image(text_buffer& out, md_node* n, writer_state& state) {
    if (n->key == IMAGEBLOCK) pad_output(out, 2, state);
    std::string label;
    link_record* target = reference_target(n, label, state);
    if (!target) {
        print_unresolved(out, n, "![", label, state);
        return;
    }
    if (n->key == IMAGEBLOCK) out.append("\\begin{figure}[htbp]\n\\centering\n");
    out.append("\\includegraphics[");
    md_node* width_attr = find_attribute("width", target->attributes);
    md_node* height_attr = find_attribute("height", target->attributes);
    auto dimension = [](md_node* attr) {
        return latex_dimension(attr && attr->children ? attr->children->text() : std::string_view());
    };
    // A picture that gives one side or none keeps its proportions. A side
    // it does not give is `otherwise`, a percentage is a share of the page's
    // (`whole`), and any other size is written as given.
    auto print_side = [&](md_node* attr, std::string_view name, std::string_view whole, std::string_view otherwise) {
        out.append(name);
        out.append("=");
        // The size is looked up only when the attribute exists. latex_dimension lowercases it and
        // turns "px" into "pt".
        const std::string size = attr ? dimension(attr) : std::string();
        if (!attr) {
            out.append(otherwise);
        } else if (!size.empty() && size.back() == '%') {
            // atof reads the leading number and ignores the '%'. For example, width "50%" gives
            // "width=0.5000\textwidth".
            out.appendf("%.4f", std::atof(size.c_str()) / 100);
            out.append(whole);
        } else {
            // Commas, equals signs and brackets are dropped, since they would split or end the
            // key=value option list.
            print_latex_argument(out, size, ",=[]");
        }
    };
    // With only width "50%" given, the options read
    // "keepaspectratio,width=0.5000\textwidth,height=0.75\textheight".
    if (!width_attr || !height_attr) out.append("keepaspectratio,");
    print_side(width_attr, "width", "\\textwidth", "\\textwidth");
    out.append(",");
    print_side(height_attr, "height", "\\textheight", "0.75\\textheight");
    out.append("]{");
    print_latex_argument(out, target->url.view());
    out.append("}");
    if (n->key == IMAGEBLOCK) {
        text_buffer caption;
        print_latex_node_tree(caption, n->children, state);
        if (!caption.empty()) {
            out.append("\n\\caption{");
            out.append(caption.view());
            out.append("}");
        }
        // The label is normalized with label_from_string, so \autoref links to this figure must
        // use the same form.
        if (!target->label.null()) {
            out.append("\n\\label{");
            print_latex_argument(out, label_from_string(target->label.view()));
            out.append("}");
        }
        out.append("\n\\end{figure}");
        // Only block images mark text as written, since inline ones sit inside a paragraph that
        // does so.
        text_written(state);
    }
}

// An optional argument: in braces when it holds a "]" that would end it early.
void print_optional_argument(text_buffer& out, std::string_view text) {
    // For example, "a]b" is written as "[{a]b}]", while "ab" stays "[ab]".
    bool closes = text.find(']') != std::string_view::npos;
    out.append(closes ? "[{" : "[");
    out.append(text);
    out.append(closes ? "}]" : "]");
}

// Blocks for an argument that must not hold a blank line (nor the command a
// blank line stands for): each run of blank lines becomes that command called
// by name, which is read only when the argument is set, so it ends paragraphs
// and list items as a blank line would there.
void print_paragraphs_without_blank_lines(text_buffer& out, std::string_view text) {
    // For example, "a\n\n  \nb" becomes "a\n\csname par\endcsname\nb". Text with no newline is
    // copied whole, and a last line of blanks without a newline is copied as text.
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t line_end = text.find('\n', i);
        if (line_end == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, line_end + 1 - i));
        i = line_end + 1;
        // The lines after it that hold nothing but blanks, up to the next line with text.
        std::size_t next = i;
        bool blank = false;
        for (;;) {
            std::size_t end = next;
            while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
            // The scan stops at the first line holding anything but spaces and tabs, or at a final
            // line with no newline.
            if (end >= text.size() || text[end] != '\n') break;
            next = end + 1;
            blank = true;
        }
        if (blank) {
            out.append("\\csname par\\endcsname\n");
            i = next;
        }
    }
}

// An unused note writes nothing. note_body_scope decides whether this reference writes the note's
// body or only its mark. A glossary note becomes an entry definition plus \glsadd, and any other
// note becomes a \footnote.
void print_note_reference(text_buffer& out, md_node* n, writer_state& state) {
    int number = note_reference_number(n, state);
    md_node* note = used_note(number, state);
    if (!note) return;
    note_content content(note, state);
    note_body_scope scope(note, out, state);
    if (!scope.writes_body()) {
        print_note_mark(out, number, note, scope, state);
        return;
    }
    blank_line_written(state);
    if (note->key == GLOSSARYSOURCE) {
        // The term is the text of the note's first child's first child. Empty if either is absent.
        std::string_view term = note->children && note->children->children ? note->children->children->text()
                                                                            : std::string_view();
        out.append("\\newglossaryentry{");
        print_latex_argument(out, term);
        out.append("}{");
        // The GLOSSARYTERM child writes "name={...},description={". The "}}" after it closes that
        // description and the entry.
        print_children(out, note, state);
        out.append("}}\\glsadd{");
        print_latex_argument(out, term);
        out.append("}");
    } else {
        out.append("\\footnote{");
        // Saving and restoring the flag leaves it as it was for nested notes. While it is set,
        // tables skip their floating table environment.
        bool outer = state.in_footnote;
        state.in_footnote = true;
        // Beamer notes are rendered into a buffer first, so their blank lines can be replaced
        // before they enter the footnote argument.
        if (state.beamer) {
            text_buffer body;
            print_children(body, note, state);
            print_paragraphs_without_blank_lines(out, body.view());
        } else {
            print_children(out, note, state);
        }
        state.in_footnote = outer;
        out.append("}");
    }
    text_written(state);
}

void print_citation(text_buffer& out, md_node* n, writer_state& state) {
    // A citation with no link record, or whose record has a null label, is written as escaped
    // text.
    if (!n->link || n->link->label.null()) {
        // Nothing names a source: the citation is written as its own text.
        print_latex_string(out, n->text());
        return;
    }
    std::string key(n->link->label.view());
    // Child nodes form the locator: they are rendered and passed as the optional argument before
    // the key.
    auto cite = [&](const char* command, std::string_view k) {
        out.append(command);
        if (n->children) {
            text_buffer locator;
            print_latex_node(locator, n->children, state);
            print_optional_argument(out, locator.view());
        }
        out.append("{");
        print_latex_argument(out, k);
        out.append("}");
    };
    auto nocite = [&](std::string_view k) {
        out.append("~\\nocite{");
        print_latex_argument(out, k);
        out.append("}");
    };
    if (key.substr(0, 2) == "[#") {
        // Drops the key's last character. The nocite form takes its key from the node text after
        // its first two characters.
        key.pop_back();
        if (n->key == NOCITATION) {
            nocite(n->text().size() > 2 ? n->text().substr(2) : std::string_view());
        } else {
            out.append("<FAKE span class=\"externalcitation\"></span>");
        }
        return;
    }
    // A positive number means the key names a note. Marking that note CITATIONSOURCE makes
    // print_bibliography write it as a \bibitem.
    int number = note_number(key, state);
    if (number > 0) {
        if (md_node* note = used_note(number, state)) note->key = CITATIONSOURCE;
        if (state.max_citation < number) state.max_citation = number;
        if (n->key == NOCITATION) nocite(key);
        else cite("~\\citep", key);
        return;
    }
    if (n->key == NOCITATION) {
        nocite(key);
    } else if (!key.empty() && key.back() == ';') {
        key.pop_back();
        cite(" \\citet", key);
    } else {
        cite("~\\citep", key);
    }
}

// Writes a thebibliography block only when at least one used note has become a citation source.
void print_bibliography(text_buffer& out, writer_state& state) {
    const std::size_t sources = latex_cited_sources(state);
    if (!sources) return;
    pad_output(out, 2, state);
    out.append("\\begin{thebibliography}{0}");
    print_latex_bibliography_entries(out, sources, state);
    print_block_markup(out, 2, "\\end{thebibliography}", state);
}

// Column types come from the alignment stored by the TABLESEPARATOR case. 'L' is the fallback
// handed to table_alignment_at.
char alignment_at(const writer_state& state, int column) { return table_alignment_at(state, column, 'L'); }

// A CELLSPAN first child with str.len 2 gives span 3, written as "\multicolumn{3}{c}{...}" when
// the column's stored type is 'C'. Cells are joined by '&', with none after the last.
void print_cell(text_buffer& out, md_node* n, writer_state& state) {
    blank_line_written(state);
    int span = 1;
    md_node* children = n->children;
    if (children && children->key == CELLSPAN) {
        span = static_cast<int>(children->str.len) + 1;
        char align = alignment_at(state, state.table_column);
        // \multicolumn takes lowercase column letters, while the separator stores them uppercase.
        if (align >= 'A' && align <= 'Z') align = static_cast<char>(align - 'A' + 'a');
        out.appendf("\\multicolumn{%d}{%c}{", span, align);
    }
    print_children(out, n, state);
    if (span > 1) out.append("}");
    if (n->next) out.append("&");
    // Moving by the span keeps later cells' alignment lookups on the right column. TABLEROW resets
    // it to 0.
    state.table_column += span;
}

// The key joins the ASCII label of the definition's children with the label of its trimmed text. A
// null definition gives an empty key.
std::string acronym_key(const md_node* definition) {
    if (!definition) return {};
    return label_from_node_list_ascii(definition->children) +
           label_from_string_ascii(trim_trailing_whitespace(definition->text()));
}


// Slashes are words of their own for the parser, so a run of them spans
// several text nodes: all but the last slash of the run stay plain.
void print_latex_text(text_buffer& out, const md_node* n) {
    std::string_view text = n->text();
    if (!text.empty() && text.back() == '/' && n->next && n->next->key == STR && n->next->text().substr(0, 1) == "/") {
        // For a text made only of slashes, find_last_not_of returns npos, npos + 1 wraps to 0, and
        // the whole text is written raw.
        std::size_t run = text.find_last_not_of('/') + 1;
        print_latex_string(out, text.substr(0, run));
        out.append(text.substr(run));
        return;
    }
    print_latex_string(out, text);
}

} // namespace

// Escapes LaTeX's special characters one by one. Characters with no case, including bytes above
// 0x7F, are copied unchanged.
void print_latex_string(text_buffer& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        switch (c) {
        case '#': case '$': case '%': case '&': case '_': case '{': case '}':
            out.append_char('\\');
            out.append_char(c);
            break;
        case '\n':
            // A newline after two spaces becomes a forced line break "\\".
            if (i >= 2 && text[i - 1] == ' ' && text[i - 2] == ' ') out.append("\\\\\n");
            else out.append("\n");
            break;
        case '-':
            // "--" becomes "-{}-", so LaTeX does not join the hyphens into a dash.
            if (i + 1 < text.size() && text[i + 1] == '-') out.append("-{}");
            else out.append_char('-');
            break;
        case '/':
            // In a run of slashes, all but the last are written plain. For example, "//" becomes
            // "/\slash ".
            while (i + 1 < text.size() && text[i + 1] == '/') {
                out.append_char('/');
                ++i;
            }
            out.append("\\slash ");
            break;
        case '<': out.append("$<$"); break;
        case '>': out.append("$>$"); break;
        case '\\': out.append("\\textbackslash{}"); break;
        case '^': out.append("\\^{}"); break;
        case '|': out.append("\\textbar{}"); break;
        case '~': out.append("\\ensuremath{\\sim}"); break;
        default: out.append_char(c); break;
        }
    }
}

// Escapes a URL for \href. Characters LaTeX treats specially are backslash-escaped, and the rest
// pass through unchanged.
void print_latex_url(text_buffer& out, std::string_view text) {
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
        case '!': case '#': case '$': case '%': case '&': case '_':
            out.append_char('\\');
            out.append_char(c);
            break;
        case '^': out.append("\\^{}"); break;
        // Characters that would end the argument or start a command are
        // percent-encoded, which a URL reads the same.
        case '\\': case '{': case '}': case ' ':
            // For example, a space is written as "\%20" and a backslash as "\%5C". The escaped '%'
            // keeps LaTeX from reading the rest as a comment.
            out.appendf("\\%%%02X", u);
            break;
        default:
            if (u < 0x20 || u == 0x7F) out.appendf("\\%%%02X", u);
            else out.append_char(c);
            break;
        }
    }
}

// Drops control characters, the six listed characters and any character in `also` instead of
// escaping them. For example, "a{b}%c" gives "abc".
void print_latex_argument(text_buffer& out, std::string_view text, std::string_view also) {
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) continue;
        switch (c) {
        case '\\': case '{': case '}': case '%': case '#': case '^': continue;
        default: break;
        }
        if (also.find(c) != std::string_view::npos) continue;
        out.append_char(c);
    }
}

// Each "\end{environment}" inside the body is written as "\end {environment}", so it cannot close
// the environment early. For example, "x\end{verbatim}y" gives "x\end {verbatim}y".
void print_latex_verbatim(text_buffer& out, std::string_view text, std::string_view environment) {
    std::string end = "\\end{" + std::string(environment) + "}";
    for (std::size_t at = 0;;) {
        std::size_t found = text.find(end, at);
        if (found == std::string_view::npos) {
            out.append(text.substr(at));
            return;
        }
        out.append(text.substr(at, found - at));
        out.append("\\end {");
        // Skips the five characters of "\end{", whose replacement was just appended. The
        // environment name is copied on the next pass.
        at = found + 5;
    }
}

// For example, "12PX" becomes "12pt". Other units are only lowercased.
std::string latex_dimension(std::string_view text) {
    std::string value = lowercase_ascii(text);
    if (value.size() >= 2 && value.compare(value.size() - 2, 2, "px") == 0) value.replace(value.size() - 2, 2, "pt");
    return value;
}

// Only plain LaTeX output whose tree holds metadata keys can switch. A latexmode of beamer or
// memoir, after label normalization, picks that format. Anything else keeps the given one.
int latex_format_for_mode(int format, md_node* tree) {
    if (format != OUTPUT_LATEX || !tree_has_kind(tree, METAKEY)) return format;
    std::unique_ptr<std::string> mode = metadata_value("latexmode", tree);
    if (!mode) return format;
    std::string form = label_from_string(*mode);
    if (form == "beamer") return OUTPUT_BEAMER;
    if (form == "memoir") return OUTPUT_MEMOIR;
    return format;
}

// The first node other than DOCUMENTEND or METADATA in a complete document gets a blank line
// before it. head_closed ensures this happens once.
void latex_start_body(text_buffer& out, const md_node* n, writer_state& state) {
    if (state.complete_document && !state.head_closed && n->key != DOCUMENTEND &&
        n->key != METADATA) {
        pad_output(out, 2, state);
        state.head_closed = true;
    }
}

// The footer stored by print_metakey is input before \end{document}. The closing line is written
// only for complete documents.
void print_latex_document_end(text_buffer& out, writer_state& state) {
    if (state.has_latex_footer) {
        pad_output(out, 2, state);
        out.append("\\input{");
        print_latex_argument(out, state.latex_footer);
        out.append("}\n");
    }
    if (state.complete_document) out.append("\n\\end{document}");
}

// The caller has already written the sectioning command and its opening brace. This writes the
// heading text, closes the brace and adds a \label from heading_label.
void print_latex_heading_body(text_buffer& out, md_node* n, writer_state& state) {
    // While in_heading is set, links inside the heading skip their URL footnote.
    state.in_heading = true;
    std::string label = heading_label(n);
    {
        heading_text_nodes text(n);
        print_latex_node_tree(out, text.list(), state);
    }
    out.append("}\n\\label{");
    print_latex_argument(out, label);
    out.append("}");
    state.in_heading = false;
    text_written(state);
}

// Sets printing_notes even when it returns 0, so later NOTESOURCE nodes print their content. It
// returns the count of every used note, not just citation sources.
std::size_t latex_cited_sources(writer_state& state) {
    state.printing_notes = true;
    const std::size_t count = state.used_by_number.size();
    for (std::size_t i = 0; i < count; ++i)
        if (state.used_by_number[i]->key == CITATIONSOURCE) return count;
    return 0;
}

// Walks all used notes. Padding runs for each one before the test, but only citation sources get a
// \bibitem keyed by their text.
void print_latex_bibliography_entries(text_buffer& out, std::size_t sources, writer_state& state) {
    for (std::size_t i = 0; i < sources; ++i) {
        md_node* entry = state.used_by_number[i];
        pad_output(out, 1, state);
        if (entry->key != CITATIONSOURCE) continue;
        out.append("\\bibitem{");
        print_latex_argument(out, entry->text());
        out.append("}\n");
        blank_line_written(state);
        print_latex_node(out, entry, state);
        pad_output(out, 1, state);
        line_ended(state);
    }
}

void print_latex_node_tree(text_buffer& out, md_node* list, writer_state& state) {
    for (md_node* n = list; n; n = n->next) print_latex_node(out, n, state);
}

// A null node writes nothing. Every node first passes latex_start_body, so the document head is
// closed before the first body node.
void print_latex_node(text_buffer& out, md_node* n, writer_state& state) {
    if (!n) return;
    latex_start_body(out, n, state);
    switch (n->key) {
    case STR:
        print_latex_text(out, n);
        break;
    case TOC:
        print_children(out, n, state);
        break;
    case DOCUMENTEND:
        print_bibliography(out, state);
        print_latex_document_end(out, state);
        break;
    case PARA:
        pad_output(out, 2, state);
        print_children(out, n, state);
        text_written(state);
        break;
    case LINEBREAK:
        out.append("\\\\\n");
        break;
    case SPACE:
        out.append(n->text());
        break;
    case H1: case H2: case H3: case H4: case H5: case H6: {
        static const char* const commands[] = {"\\part{", "\\chapter{", "\\section{", "\\subsection{",
                                               "\\subsubsection{", "\\paragraph{", "\\subparagraph{"};
        // The level is offset by base_heading_level and clamped to 1–7. For example, base 2 with
        // H1 gives level 2, which writes "\chapter{".
        int level = n->key - H1 + state.base_heading_level;
        if (level > 7) level = 7;
        if (level < 1) level = 1;  // keeps the braces balanced
        pad_output(out, 2, state);
        out.append(commands[level - 1]);
        print_latex_heading_body(out, n, state);
        break;
    }
    case METADATA:
        // Key printing comes before the completeness check, so the check sees keys already
        // normalized. Abbreviation definitions follow the metadata.
        print_children(out, n, state);
        if (!(state.options & OPT_SNIPPET) && metadata_needs_complete_document(n, state.arena))
            state.complete_document = true;
        print_latex_node_tree(out, state.abbreviations, state);
        break;
    case METAVALUE:
        print_latex_string(out, trim_trailing_whitespace(n->text()));
        break;
    case MATHSPAN:
        print_math(out, n->text());
        break;
    case HTML:
        // An HTML comment's inner text is passed through as raw LaTeX. For example, "<!--\foo-->"
        // (11 characters) writes substr(4, 4), "\foo". Other inline HTML is decoded to characters
        // and escaped.
        if (n->text().substr(0, 4) == "<!--" && n->text().size() >= 7) {
            out.append(n->text().substr(4, n->text().size() - 7));
            text_written(state);
        } else {
            print_latex_string(out, html_character_text(n->text()));
        }
        break;
    case RAW:
        out.append("RAW:");
        print_latex_string(out, n->text());
        break;
    case VERBATIM: case FENCED:
        print_latex_code_block(out, n, state, false);
        break;
    case DEFINITIONLIST: case DEFINITION:
        // Lists and single definitions share print_latex_definitions, which takes this printer for
        // children.
        print_latex_definitions(out, n, state, print_latex_node_tree);
        break;
    case TERM: {
        pad_output(out, 2, state);
        out.append("\\item");
        text_buffer term;
        // The term is rendered into a buffer so it can become \item's optional argument, bracing
        // it if it holds ']'.
        print_children(term, n, state);
        print_optional_argument(out, term.view());
        text_written(state);
        break;
    }
    case HTMLBLOCK:
        // Only HTML comment blocks produce output, as raw LaTeX. Other HTML blocks write nothing.
        if (n->text().substr(0, 4) == "<!--" && n->text().size() >= 7) {
            print_block_markup(out, 2, n->text().substr(4, n->text().size() - 7), state);
        }
        break;
    case TABLE:
        pad_output(out, 2, state);
        // Inside a footnote the table has no floating table environment.
        if (!state.in_footnote) out.append("\\begin{table}[htbp]\n");
        out.append("\\begin{minipage}{\\linewidth}\n\\setlength{\\tymax}{0.5\\linewidth}\n\\centering\n\\small\n");
        print_children(out, n, state);
        // Closes the tabulary that the TABLESEPARATOR case opens. The alignment is cleared
        // afterwards, so the next table starts fresh.
        out.append("\n\\end{tabulary}\n\\end{minipage}");
        if (!state.in_footnote) out.append("\n\\end{table}");
        text_written(state);
        state.table_alignment.clear();
        break;
    case TABLECAPTION: {
        md_node* children = n->children;
        std::string label = caption_label(children);
        out.append("\\caption{");
        print_children(out, n, state);
        out.append("}\n\\label{");
        print_latex_argument(out, label);
        out.append("}\n");
        break;
    }
    // For example, separator text "lcn" becomes "LCL": 'h' is skipped, 'n' or 'N' becomes 'L', and
    // lowercase letters are uppercased.
    case TABLESEPARATOR: {
        std::string alignment;
        for (char c : n->text()) {
            if (c == 'h') continue;
            if (c == 'n' || c == 'N') alignment.push_back('L');
            else alignment.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
        }
        out.append("\\begin{tabulary}{\\textwidth}{@{}");
        out.append(alignment);
        out.append("@{}} \\toprule\n");
        state.table_alignment = alignment;
        break;
    }
    case TABLEHEAD:
        print_children(out, n, state);
        out.append("\\midrule\n");
        break;
    case TABLEBODY:
        print_children(out, n, state);
        // Consecutive bodies are split by \midrule, and the last one ends with \bottomrule.
        out.append(n->next && n->next->key == TABLEBODY ? "\n\\midrule\n" : "\n\\bottomrule\n");
        break;
    case TABLEROW:
        print_children(out, n, state);
        out.append("\\\\\n");
        state.table_column = 0;
        break;
    case NOTESOURCE: case CITATIONSOURCE:
        // Note sources print only while printing_notes is set. Where they stand in the body they
        // write nothing.
        if (state.printing_notes) print_latex_node(out, n->children, state);
        break;
    case SOURCEBRANCH:
        break;
    case ATTRKEY:
        out.append(" ");
        print_latex_string(out, n->text());
        out.append("=\"");
        print_latex_string(out, n->children ? n->children->text() : std::string_view());
        out.append("\"");
        break;
    case GLOSSARYTERM:
        // A following sort key is written as the entry's sort option before its name.
        if (n->next && n->next->key == GLOSSARYSORTKEY) {
            out.append("sort={");
            print_latex_string(out, n->next->text());
            out.append("},");
        }
        out.append("name={");
        print_latex_string(out, n->children ? n->children->text() : std::string_view());
        // Leaves the description argument open. print_note_reference closes it after the note's
        // other children.
        out.append("},description={");
        break;
    case ABBREVIATION:
        out.append("\\newacro{");
        out.append(acronym_key(n));
        out.append("}[");
        print_children(out, n, state);
        out.append("]{");
        print_latex_string(out, trim_trailing_whitespace(n->text()));
        out.append("}\n");
        break;
    case ABBRSTART: {
        // The run's further words are the acronym too.
        md_node* after = n->next;
        while (after && after->key != ABBRSTOP) after = after->next;
        // Unlinks every node up to and including ABBRSTOP from the list, so the caller's loop
        // skips them. With no ABBRSTOP, the rest of the list is cut off.
        n->next = after ? after->next : nullptr;
        [[fallthrough]];
    }
    case ABBR:
        out.append("\\ac{");
        out.append(acronym_key(n->children));
        out.append("}");
        break;
    case 0: case SOURCE: case TITLE: case 26: case TABLELABEL: case CELLSPAN: case REFERENCE: case NOTELABEL:
    case GLOSSARYLABEL: case GLOSSARYSORTKEY: case ABBRSTOP: case DETACHED:
        break;
    default:
        // Unhandled keys try the shared printers, then critic markup as accepted, before being
        // reported.
        if (!print_shared_node(out, n, state) && !print_critic_as_accepted(out, n, state))
            report_unknown_node(state, n->key);
        break;
    }
}

namespace {
void print_latex_text_escaped(text_buffer& out, std::string_view text, writer_state&) { print_latex_string(out, text); }
} // namespace

// Markup pairs and callbacks that the shared printing code uses for LaTeX output.
const writer_format latex_format = {
    .name = "LaTeX",
    .node = print_latex_node,
    .text = print_latex_text_escaped,
    .marks = &latex_marks,
    .strong = {"\\textbf{", "}"},
    .emph = {"\\emph{", "}"},
    .code = {"\\texttt{", "}"},
    .superscript = {"\\textsuperscript{", "}"},
    .subscript = {"\\textsubscript{", "}"},
    .ordered_list = {"\\begin{enumerate}", "\\end{enumerate}"},
    .bullet_list = {"\\begin{itemize}", "\\end{itemize}"},
    .quote = {"\\begin{quote}", "\\end{quote}"},
    .list_item = {"\\item ", "\n"},
    .rule = "\\begin{center}\\rule{3in}{0.4pt}\\end{center}\n",
    .undefined_variable = "[\\%",
    .note_mark = "\\textsuperscript{%d}",
    .metakey = print_metakey,
    .link = print_link,
    .image = print_image,
    .note_reference = print_note_reference,
    .citation = print_citation,
    .cell = print_cell,
};

// The caller's printer writes the tree, so the memoir and beamer variants can pass their own. When
// the tree does not start with metadata, abbreviation definitions are printed first, since the
// METADATA case prints them otherwise.
void print_latex_family_document(text_buffer& out, md_node* tree, writer_state& state,
                                 void (*print)(text_buffer& out, md_node* list, writer_state& state)) {
    if (tree && tree->key != METADATA) print(out, state.abbreviations, state);
    print(out, tree, state);
    // Only documents with metadata end in a DOCUMENTEND node; the others
    // still need their bibliography and, when complete, their closing.
    bool ended = false;
    // Only the top-level list is searched for DOCUMENTEND. If none is found, a fresh node from the
    // arena triggers the bibliography and closing.
    for (md_node* n = tree; n && !ended; n = n->next) ended = n->key == DOCUMENTEND;
    if (!ended) print(out, state.arena.node(DOCUMENTEND), state);
}

// A fence type selects lstlisting with that language, otherwise verbatim. set_off indents the
// block with adjustwidth and adds blank lines around verbatim content.
void print_latex_code_block(text_buffer& out, const md_node* n, writer_state& state, bool set_off) {
    pad_output(out, 2, state);
    if (set_off) out.append("\\begin{adjustwidth}{2.5em}{2.5em}\n");
    std::string_view type;
    if (n->children && n->children->key == FENCETYPE) type = trim_trailing_whitespace(n->children->text());
    const char* environment = type.empty() ? "verbatim" : "lstlisting";
    if (!type.empty()) {
        out.append("\\begin{lstlisting}[language=");
        print_latex_argument(out, type, ",=[]");
        out.append("]\n");
    } else {
        out.append(set_off ? "\\begin{verbatim}\n\n" : "\\begin{verbatim}\n");
    }
    // The body's end markers are escaped against the environment actually opened.
    print_latex_verbatim(out, n->text(), environment);
    if (set_off) out.append("\n");
    out.appendf("\\end{%s}", environment);
    if (set_off) out.append("\n\\end{adjustwidth}");
    text_written(state);
}

// A list is wrapped in a description environment. A single definition becomes a padded paragraph
// of its children.
void print_latex_definitions(text_buffer& out, md_node* n, writer_state& state,
                             void (*print)(text_buffer& out, md_node* list, writer_state& state)) {
    if (n->key == DEFINITIONLIST) {
        print_block_markup(out, 2, "\\begin{description}", state);
        print(out, n->children, state);
        print_block_markup(out, 1, "\\end{description}", state);
        return;
    }
    pad_output(out, 2, state);
    blank_line_written(state);
    print(out, n->children, state);
    text_written(state);
}

// Plain LaTeX drives the whole document with its own node printer.
void print_latex_document(text_buffer& out, md_node* tree, writer_state& state) {
    print_latex_family_document(out, tree, state, print_latex_node_tree);
}

} // namespace markdown
