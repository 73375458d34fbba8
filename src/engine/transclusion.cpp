// Transclusion of other files into a source.
#include "engine/transclusion.hpp"

#include "engine/markdown.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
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

constexpr std::uint64_t none = ~std::uint64_t{0};

// One file's expansion as it stands at one place: its text with every marker
// it can replace replaced by what that file expands to, then its metadata
// block or byte-order mark left out. Which markers are replaced depends on
// the file, the folder its relative names are read from, its nesting depth
// and which files of the chain that includes it it would reach again; the
// expansion is made once for each of those and used wherever it recurs.
struct expansion {
    const std::string* text = nullptr;  // the file's bytes
    struct piece {
        std::size_t begin, end;  // a slice of the text
        expansion* child;        // then this expansion, or none
    };
    std::vector<piece> pieces;
    std::uint64_t raw_size = 0;       // of the text with the markers replaced (at most the bound plus one)
    std::uint64_t strip = 0;          // where the metadata block or byte-order mark ends in it
    std::uint64_t size = 0;           // raw_size - strip: the bytes it adds
    std::vector<std::uint32_t> looked_up;  // the files whose markers it met, sorted: all it depends on in the chain
    std::vector<std::uint32_t> in_chain;   // those of them that were in the chain
    std::uint64_t written_at = none;        // where the result holds it whole
};

// The texts of expansions written into one string, each repeated one copied
// from where it was first written.
class expansion_writer {
public:
    expansion_writer(std::string& out, std::uint64_t stop_after) : out_(out), stop_after_(stop_after) {}

    // Writes e's raw text from `skip` on; false once it stopped.
    bool raw(expansion& e, std::uint64_t skip) {
        for (const expansion::piece& p : e.pieces) {
            std::uint64_t length = p.end - p.begin;
            if (skip >= length) {
                skip -= length;
            } else {
                if (!append(std::string_view(*e.text).substr(p.begin + skip, length - skip))) return false;
                skip = 0;
            }
            if (!p.child) continue;
            if (skip >= p.child->size) {
                skip -= p.child->size;
                continue;
            }
            if (!(skip ? raw(*p.child, p.child->strip + skip) : whole(*p.child))) return false;
            skip = 0;
        }
        return true;
    }

    // e's text without its metadata block or byte-order mark; a copy of
    // where it was written before when it was.
    bool whole(expansion& e) {
        auto known = copies_.find(&e);
        if (known != copies_.end()) return append_copy(known->second, e.size);
        const std::uint64_t at = out_.size();
        if (!raw(e, e.strip)) return false;
        copies_.emplace(&e, at);
        return true;
    }

private:
    bool append(std::string_view text) {
        if (stopped_) return false;
        const std::size_t before = out_.size();
        out_.append(text);
        return check(before);
    }
    bool append_copy(std::uint64_t from, std::uint64_t size) {
        if (stopped_) return false;
        const std::size_t before = out_.size();
        out_.append(out_, from, size);
        return check(before);
    }
    // With a limit, writing stops once the text holds an empty line (all that
    // decides where a metadata block ends) or passes the limit.
    bool check(std::size_t before) {
        if (stop_after_ != none &&
            (out_.size() > stop_after_ || out_.find("\n\n", before ? before - 1 : 0) != std::string::npos)) {
            stopped_ = true;
            return false;
        }
        return true;
    }

    std::string& out_;
    std::uint64_t stop_after_;
    bool stopped_ = false;
    std::unordered_map<const expansion*, std::uint64_t> copies_;
};

// What one transclusion shares across its files: the identities of the files
// already known, their bytes, the expansions made, the manifest.
struct transclusion_run {
    transclusion_run(std::uint64_t bytes, int output_format, text_buffer* paths)
        : budget(bytes), format(output_format), manifest(paths) {}

    std::uint64_t budget;  // bytes included text may add, for the whole source
    int format;
    text_buffer* manifest;
    std::unordered_set<std::string> manifest_lines;
    std::unordered_map<std::string, std::optional<std::uint32_t>> identities;  // path as spelled -> file number
    std::unordered_map<std::string, std::uint32_t> numbers;                     // canonical path -> file number
    std::vector<std::string> canonical;                                          // file number -> canonical path
    std::unordered_map<std::uint32_t, std::optional<std::string>> contents;     // file number -> bytes
    std::deque<expansion> expansions;
    std::unordered_map<std::string, std::vector<expansion*>> made;  // file, folder and depth -> expansions

    std::optional<std::uint32_t> identity(const std::string& path) {
        auto found = identities.find(path);
        if (found != identities.end()) return found->second;
        std::optional<std::uint32_t> number;
        if (auto path_canonical = canonical_path(path)) {
            auto [at, added] = numbers.emplace(*path_canonical, static_cast<std::uint32_t>(canonical.size()));
            if (added) canonical.push_back(*path_canonical);
            number = at->second;
        }
        identities.emplace(path, number);
        return number;
    }

    // The file's bytes, or nothing when it is not a regular file or is larger
    // than the bound: its size is checked before it is read.
    const std::string* read(std::uint32_t file) {
        auto known = contents.find(file);
        if (known == contents.end()) known = contents.emplace(file, read_file(canonical[file])).first;
        return known->second ? &*known->second : nullptr;
    }

    std::optional<std::string> read_file(const std::string& path) const {
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
        std::uintmax_t size = std::filesystem::file_size(path, error);
        if (error || size > budget) return std::nullopt;
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        std::string text(static_cast<std::size_t>(size), '\0');
        in.read(text.data(), static_cast<std::streamsize>(size));
        text.resize(static_cast<std::size_t>(in.gcount()));
        if (in.bad()) return std::nullopt;
        return text;
    }

    void list(const std::string& path) {
        if (!manifest || !manifest_lines.insert(path).second) return;
        manifest->append(path);
        manifest->append("\n");
    }

    // One marker of a text read from `base` at `depth`: the expansion that
    // replaces it, or null when it stays. The chain holds the files that
    // include this one; looked_up gets every file the marker names.
    expansion* resolve(std::string_view name_text, const std::string& base, int depth, std::vector<std::uint32_t>& chain,
                       std::vector<std::uint32_t>& looked_up) {
        std::string name(name_text);
        if (name.empty()) return nullptr;
        std::string path = name[0] == '/' ? name : base + name;
        // The table-of-contents marker names no file.
        if (path == "./TOC" || name == "TOC") return nullptr;
        if (format != 0 && path.size() >= 2 && path.compare(path.size() - 2, 2, ".*") == 0)
            path.replace(path.size() - 2, 2, extension_of(format));
        list(path);
        if (depth >= max_transclusion_depth) return nullptr;
        const std::optional<std::uint32_t> file = identity(path);
        if (!file) return nullptr;
        looked_up.push_back(*file);
        if (std::find(chain.begin(), chain.end(), *file) != chain.end()) return nullptr;
        if (!read(*file)) return nullptr;
        chain.push_back(*file);
        expansion* e = expand(*file, split_path(path).folder, depth + 1, chain);
        chain.pop_back();
        looked_up.insert(looked_up.end(), e->looked_up.begin(), e->looked_up.end());
        // An expansion past the bound can never be included: its marker stays.
        return e->size > budget ? nullptr : e;
    }

    // The expansion of a file at one place, made once for every place where
    // everything it depends on is the same.
    expansion* expand(std::uint32_t file, const std::string& folder, int depth, const std::vector<std::uint32_t>& chain) {
        std::string key = std::to_string(file) + '\n' + std::to_string(depth) + '\n' + folder;
        std::vector<expansion*>& candidates = made[key];
        for (expansion* e : candidates)
            if (chain_part(chain, e->looked_up) == e->in_chain) return e;

        expansion& e = expansions.emplace_back();
        e.text = read(file);
        std::string_view text = *e.text;
        std::vector<std::uint32_t> inner_chain = chain;
        std::vector<std::uint32_t> looked_up;
        std::size_t copied = 0;
        const std::string base = base_of(text, folder);
        scan(text, [&](std::size_t start, std::size_t end, std::string_view name) {
            expansion* child = resolve(name, base, depth, inner_chain, looked_up);
            if (!child) return;
            e.pieces.push_back({copied, start, child});
            copied = end;
        });
        e.pieces.push_back({copied, text.size(), nullptr});
        std::sort(looked_up.begin(), looked_up.end());
        looked_up.erase(std::unique(looked_up.begin(), looked_up.end()), looked_up.end());
        e.looked_up = std::move(looked_up);
        e.in_chain = chain_part(chain, e.looked_up);

        const std::uint64_t cap = budget + 1;
        for (const expansion::piece& p : e.pieces) {
            e.raw_size = std::min(cap, e.raw_size + (p.end - p.begin));
            if (p.child) e.raw_size = std::min(cap, e.raw_size + p.child->size);
        }
        e.strip = strip_of(e, cap);
        e.size = e.raw_size >= cap ? cap : e.raw_size - e.strip;
        candidates.push_back(&e);
        return &e;
    }

    // Where the metadata block or byte-order mark of e's raw text ends. The
    // text up to its first empty line decides: the file's own bytes when no
    // replaced marker comes before that line, else the raw text made so far.
    std::uint64_t strip_of(expansion& e, std::uint64_t cap) {
        std::string_view text = *e.text;
        const std::size_t first_marker = e.pieces.size() > 1 ? e.pieces[0].end : text.size();
        const std::size_t blank = text.find("\n\n");
        if (first_marker == text.size() || (blank != std::string_view::npos && blank + 2 <= first_marker))
            return strip_metadata_and_bom(text);
        if (e.raw_size >= cap) return 0;
        std::string head;
        expansion_writer writer(head, cap);
        writer.raw(e, 0);
        return strip_metadata_and_bom(head);
    }

    std::string base_of(std::string_view text, const std::string& folder) const {
        std::string base = folder;
        if (markdown_has_metadata(text, 0))
            if (auto value = markdown_metadata_value(text, 0, "transcludebase")) base = join_path(base, *value);
        // An empty base means the current folder (a lone "/" would be the root).
        if (!base.empty() && base.back() != '/') base += '/';
        return base;
    }

    // Calls found(start, end, name) for each marker "{{name}}" of at most 999 bytes.
    template <class Found>
    static void scan(std::string_view text, Found&& found) {
        std::size_t position = 0;
        while (true) {
            std::size_t start = text.find("{{", position);
            if (start == std::string_view::npos) break;
            std::size_t end = text.find("}}", start + 2);
            if (end == std::string_view::npos) break;
            std::size_t marker_end = end + 2;
            position = marker_end;
            if (marker_end - start > 999) continue;
            found(start, marker_end, text.substr(start + 2, end - start - 2));
        }
    }

    // The files of the chain that are among `looked_up`, in the chain's order.
    static std::vector<std::uint32_t> chain_part(const std::vector<std::uint32_t>& chain,
                                                 const std::vector<std::uint32_t>& looked_up) {
        std::vector<std::uint32_t> part;
        for (std::uint32_t file : chain)
            if (std::binary_search(looked_up.begin(), looked_up.end(), file)) part.push_back(file);
        return part;
    }
};

std::optional<std::string> metadata_entry(const text_buffer& source, std::string_view key) {
    if (!markdown_has_metadata(source.view(), 0)) return std::nullopt;
    return markdown_metadata_value(source.view(), 0, key);
}

} // namespace

void transclude_source(text_buffer& source, std::string_view folder, std::string_view parents, int format,
                       text_buffer* manifest) {
    transclusion_run run(std::max<std::uint64_t>(max_transcluded_bytes,
                                                 std::uint64_t{transcluded_bytes_per_source_byte} * source.length()),
                         format, manifest);
    if (manifest)
        for (std::string_view cursor = manifest->view(); auto line = split_token(cursor, "\n");)
            run.manifest_lines.emplace(*line);
    std::vector<std::uint32_t> chain;
    for (std::string_view cursor = parents; auto line = split_token(cursor, "\n");)
        if (auto file = run.identity(std::string(*line))) chain.push_back(*file);

    // Every marker's expansion is known first; then, in the text's order,
    // each is included while the bytes it adds fit what is left of the bound.
    const std::string text(source.view());
    const std::string base = run.base_of(text, std::string(folder));
    std::vector<std::uint32_t> looked_up;
    struct replaced {
        std::size_t start, end;
        expansion* by;
    };
    std::vector<replaced> markers;
    transclusion_run::scan(text, [&](std::size_t start, std::size_t end, std::string_view name) {
        if (expansion* e = run.resolve(name, base, 0, chain, looked_up)) markers.push_back({start, end, e});
    });
    std::uint64_t left = run.budget;
    std::string result;
    std::size_t copied = 0;
    expansion_writer writer(result, none);
    for (const replaced& m : markers) {
        if (m.by->size > left) continue;
        left -= m.by->size;
        result.append(text, copied, m.start - copied);
        writer.whole(*m.by);
        copied = m.end;
    }
    result.append(text, copied);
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
