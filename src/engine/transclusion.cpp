// Transclusion of other files into a source.
#include "engine/transclusion.hpp"

#include "engine/markdown.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace markdown {

namespace {

std::string_view extension_of(int format) {
    switch (format) {
    case OUTPUT_HTML: return ".html";
    case OUTPUT_LATEX: case OUTPUT_MEMOIR: case OUTPUT_BEAMER: return ".tex";
    case OUTPUT_OPML: return ".opml";
    case OUTPUT_ODF: return ".fodt";
    case OUTPUT_RTF: return ".rtf";
    case OUTPUT_LYX: return ".lyx";
    default: return ".txt";
    }
}

bool holds_line(std::string_view list, std::string_view line) {
    std::size_t at = 0;
    while ((at = list.find(line, at)) != std::string_view::npos) {
        bool starts = at == 0 || list[at - 1] == '\n';
        bool ends = at + line.size() < list.size() && list[at + line.size()] == '\n';
        if (starts && ends) return true;
        ++at;
    }
    return false;
}

// The whole file, or nothing when it is not a readable regular file.
std::optional<std::string> read_file(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

void transclude(text_buffer& source, std::string_view folder, std::string_view parents, int format,
                text_buffer* manifest, int depth) {
    std::string base(folder);
    if (markdown_has_metadata(source.view(), 0))
        if (auto value = markdown_metadata_value(source.view(), 0, "transcludebase")) base = join_path(base, *value);
    // An empty base means the current folder (a lone "/" would be the root).
    if (!base.empty() && base.back() != '/') base += '/';

    std::size_t position = 0;
    while (true) {
        std::string_view text = source.view();
        std::size_t start = text.find("{{", position);
        if (start == std::string_view::npos) return;
        std::size_t end = text.find("}}", start + 2);
        if (end == std::string_view::npos) return;
        std::size_t marker_end = end + 2;
        position = marker_end;
        if (marker_end - start > 999) continue;
        std::string name(text.substr(start + 2, end - start - 2));
        if (name.empty()) continue;
        std::string path = name[0] == '/' ? name : base + name;
        // The table-of-contents marker names no file.
        if (path == "./TOC" || name == "TOC") continue;
        if (format != 0 && path.size() >= 2 && path.compare(path.size() - 2, 2, ".*") == 0)
            path.replace(path.size() - 2, 2, extension_of(format));
        if (manifest && !holds_line(manifest->view(), path)) {
            manifest->append(path);
            manifest->append("\n");
        }
        if (holds_line(parents, path)) continue;
        // Paths that differ in spelling ("./x", "x") can still form a cycle.
        if (depth >= max_transclusion_depth) continue;
        std::optional<std::string> content = read_file(path);
        if (!content) continue;

        text_buffer included(*content);
        std::string chain(parents);
        chain += path;
        chain += '\n';
        transclude(included, split_path(path).folder, chain, format, manifest, depth + 1);
        std::string_view body = included.view().substr(strip_metadata_and_bom(included.view()));
        source.erase(start, marker_end - start);
        source.insert(start, body);
        position = start + body.size();
    }
}

std::optional<std::string> metadata_entry(const text_buffer& source, std::string_view key) {
    if (!markdown_has_metadata(source.view(), 0)) return std::nullopt;
    return markdown_metadata_value(source.view(), 0, key);
}

} // namespace

void transclude_source(text_buffer& source, std::string_view folder, std::string_view parents, int format,
                       text_buffer* manifest) {
    transclude(source, folder, parents, format, manifest, 0);
}

void append_footer_include(text_buffer& source) {
    if (auto footer = metadata_entry(source, "mmdfooter")) {
        source.append("\n\n{{");
        source.append(*footer);
        source.append("}}\n");
    }
}

void prepend_header_include(text_buffer& source) {
    auto header = metadata_entry(source, "mmdheader");
    if (!header) return;
    std::string marker = "\n\n{{" + *header + "}}";
    std::size_t end = source.view().find("\n\n");
    if (end == std::string_view::npos) {
        source.append(marker);
        source.append("\n");
    } else {
        source.insert(end, marker);
    }
}

std::string join_path(std::string_view folder, std::string_view name) {
    if (!name.empty() && name[0] == '/') return std::string(name);
    std::string path(folder);
    // An empty folder is the current one.
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

split_path_result split_path(std::string_view path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || slash == 0) return {std::string(), std::string(path)};
    return {std::string(path.substr(0, slash + 1)), std::string(path.substr(slash + 1))};
}

std::size_t strip_metadata_and_bom(std::string_view text) {
    if (markdown_has_metadata(text, 0)) {
        std::size_t end = text.find("\n\n");
        return end == std::string_view::npos ? text.size() : end + 2;
    }
    if (text.substr(0, 3) == "\xEF\xBB\xBF") return 3;
    return 0;
}

} // namespace markdown
