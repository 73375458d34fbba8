// Transclusion of other files into a source.
#include "engine/transclusion.hpp"

#include "engine/markdown.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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

// One file's identity whatever its spelling ("./a.md", "x/../a.md", a link to
// it): its canonical path, or nothing when it does not exist.
std::optional<std::string> canonical_path(const std::string& path) {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::canonical(path, error);
    if (error) return std::nullopt;
    return canonical.string();
}

// What one transclusion shares across its files: the identities of the files
// already known, the bytes that included text may still take, the manifest.
struct transclusion_run {
    std::size_t budget;
    text_buffer* manifest;
    std::unordered_set<std::string> manifest_lines;
    std::unordered_map<std::string, std::optional<std::string>> identities;  // path as spelled -> canonical
    std::unordered_map<std::string, std::string> contents;                     // canonical -> bytes

    const std::optional<std::string>& identity(const std::string& path) {
        auto found = identities.find(path);
        if (found == identities.end()) found = identities.emplace(path, canonical_path(path)).first;
        return found->second;
    }

    // The file's bytes, or nothing when it is not a regular file or would
    // take more than the bytes left: its size is checked before it is read.
    const std::string* read(const std::string& canonical) {
        if (auto known = contents.find(canonical); known != contents.end()) return &known->second;
        std::error_code error;
        if (!std::filesystem::is_regular_file(canonical, error)) return nullptr;
        std::uintmax_t size = std::filesystem::file_size(canonical, error);
        if (error || size > budget) return nullptr;
        std::ifstream in(canonical, std::ios::binary);
        if (!in) return nullptr;
        std::string text(static_cast<std::size_t>(size), '\0');
        in.read(text.data(), static_cast<std::streamsize>(size));
        text.resize(static_cast<std::size_t>(in.gcount()));
        if (in.bad()) return nullptr;
        return &contents.emplace(canonical, std::move(text)).first->second;
    }

    void list(const std::string& path) {
        if (!manifest || !manifest_lines.insert(path).second) return;
        manifest->append(path);
        manifest->append("\n");
    }
};

// The text with its markers replaced, built anew so that many markers cost
// linear time. `chain` holds the identities of the files that include this one.
std::string transclude(std::string_view text, std::string_view folder, std::vector<std::string>& chain, int format,
                       transclusion_run& run, int depth) {
    std::string base(folder);
    if (markdown_has_metadata(text, 0))
        if (auto value = markdown_metadata_value(text, 0, "transcludebase")) base = join_path(base, *value);
    // An empty base means the current folder (a lone "/" would be the root).
    if (!base.empty() && base.back() != '/') base += '/';

    std::string result;
    std::size_t copied = 0;
    std::size_t position = 0;
    while (true) {
        std::size_t start = text.find("{{", position);
        if (start == std::string_view::npos) break;
        std::size_t end = text.find("}}", start + 2);
        if (end == std::string_view::npos) break;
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
        run.list(path);
        if (depth >= max_transclusion_depth) continue;
        const std::optional<std::string>& identity = run.identity(path);
        if (!identity || std::find(chain.begin(), chain.end(), *identity) != chain.end()) continue;
        const std::string* content = run.read(*identity);
        if (!content) continue;

        chain.push_back(*identity);
        std::string included = transclude(*content, split_path(path).folder, chain, format, run, depth + 1);
        chain.pop_back();
        std::string_view body = std::string_view(included).substr(strip_metadata_and_bom(included));
        if (body.size() > run.budget) continue;
        run.budget -= body.size();
        result.append(text.substr(copied, start - copied));
        result.append(body);
        copied = marker_end;
    }
    result.append(text.substr(copied));
    return result;
}

std::optional<std::string> metadata_entry(const text_buffer& source, std::string_view key) {
    if (!markdown_has_metadata(source.view(), 0)) return std::nullopt;
    return markdown_metadata_value(source.view(), 0, key);
}

} // namespace

void transclude_source(text_buffer& source, std::string_view folder, std::string_view parents, int format,
                       text_buffer* manifest) {
    transclusion_run run{std::max<std::size_t>(max_transcluded_bytes, transcluded_bytes_per_source_byte * source.length()),
                         manifest, {}, {}, {}};
    if (manifest)
        for (std::string_view cursor = manifest->view(); auto line = split_token(cursor, "\n");)
            run.manifest_lines.emplace(*line);
    std::vector<std::string> chain;
    for (std::string_view cursor = parents; auto line = split_token(cursor, "\n");)
        if (auto identity = run.identity(std::string(*line))) chain.push_back(*identity);
    std::string result = transclude(source.view(), folder, chain, format, run, 0);
    source.clear();
    source.append(result);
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
