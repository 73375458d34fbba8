#include "engine/text_buffer.hpp"

#include "engine/markdown.hpp"
#include "engine/node.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace markdown {

namespace {
constexpr std::size_t initial_capacity = 1024;
constexpr std::size_t take_step = std::size_t{1} << 20;
// Below this a text held twice for a moment costs a few megabytes at most: a
// constant, and one copy is the cheaper way.
constexpr std::size_t take_stepwise_from = 8 * take_step;
const char empty_text[1] = {'\0'};
} // namespace

text_buffer::text_buffer(std::string_view text) {
    std::size_t capacity = initial_capacity;
    while (capacity <= text.size()) capacity *= 2;
    data_ = static_cast<char*>(std::malloc(capacity));
    if (!data_) {
        failed_ = true;
        data_ = const_cast<char*>(empty_text);
        return;
    }
    capacity_ = capacity;
    if (!text.empty()) std::memcpy(data_, text.data(), text.size());
    length_ = text.size();
    data_[length_] = '\0';
}

text_buffer::~text_buffer() {
    if (capacity_) std::free(data_);
}

text_buffer::text_buffer(text_buffer&& other) noexcept { *this = std::move(other); }

text_buffer& text_buffer::operator=(text_buffer&& other) noexcept {
    if (this != &other) {
        if (capacity_) std::free(data_);
        data_ = std::exchange(other.data_, const_cast<char*>(empty_text));
        capacity_ = std::exchange(other.capacity_, 0);
        length_ = std::exchange(other.length_, 0);
        failed_ = other.failed_;
        refused_ = other.refused_;
        last_handed_out_ = other.last_handed_out_;
        handed_out_ = std::exchange(other.handed_out_, 0);
        sink_ = std::exchange(other.sink_, nullptr);
    }
    return *this;
}

bool text_buffer::hand_out() {
    if (failed_) return false;
    if (!sink_ || !length_) return true;
    if (!sink_->write({data_, length_})) {
        // Where the text was to go it cannot: what follows would be lost too.
        failed_ = refused_ = true;
        return false;
    }
    handed_out_ += length_;
    last_handed_out_ = data_[length_ - 1];
    length_ = 0;
    data_[0] = '\0';
    return true;
}

bool text_buffer::grow_for(std::size_t needed_length, bool may_hand_out) {
    if (failed_) return false;
    if (needed_length < capacity_) return true;
    if (may_hand_out && sink_ && capacity_ >= hand_out_size) {
        const std::size_t held = length_;
        if (!hand_out()) return false;
        needed_length -= held;
        if (needed_length < capacity_) return true;
    }
    std::size_t capacity = capacity_ ? capacity_ : initial_capacity;
    while (capacity <= needed_length) {
        if (capacity > (static_cast<std::size_t>(-1) >> 2)) {
            capacity = 0;
            break;
        }
        capacity *= 2;
    }
    char* grown = nullptr;
    if (capacity) grown = static_cast<char*>(capacity_ ? std::realloc(data_, capacity) : std::malloc(capacity));
    if (!grown) {
        // Keep what we have; the caller's conversion gives up on this output.
        failed_ = true;
        return false;
    }
    if (!capacity_) grown[0] = '\0';
    data_ = grown;
    capacity_ = capacity;
    return true;
}

void text_buffer::reserve(std::size_t needed_length) { grow_for(needed_length); }

void text_buffer::append_growing(std::string_view text) {
    if (text.empty() || !grow_for(length_ + text.size(), true)) return;
    std::memcpy(data_ + length_, text.data(), text.size());
    length_ += text.size();
    data_[length_] = '\0';
}

void text_buffer::append_number(long long value) {
    char digits[24];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    append(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

namespace {
bool format_into(std::vector<char>& out, const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return false;
    out.resize(static_cast<std::size_t>(n) + 1);
    if (static_cast<std::size_t>(n) < sizeof small) {
        std::memcpy(out.data(), small, static_cast<std::size_t>(n) + 1);
    } else {
        std::vsnprintf(out.data(), out.size(), format, args);
    }
    out.pop_back();
    return true;
}
} // namespace

void text_buffer::appendf(const char* format, ...) {
    // Formatted straight into the free space; only text that does not fit is
    // formatted again, once the buffer has grown for it.
    if (failed_) return;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    std::size_t room = capacity_ - length_;
    int n = std::vsnprintf(data_ + length_, room, format, copy);
    va_end(copy);
    if (n >= 0 && static_cast<std::size_t>(n) < room) {
        length_ += static_cast<std::size_t>(n);
    } else {
        if (capacity_) data_[length_] = '\0';  // over what did not fit
        if (n > 0 && grow_for(length_ + static_cast<std::size_t>(n), true)) {
            std::vsnprintf(data_ + length_, capacity_ - length_, format, args);
            length_ += static_cast<std::size_t>(n);
        }
    }
    va_end(args);
}

void text_buffer::prepend(std::string_view text) { insert(0, text); }

void text_buffer::insert(std::size_t position, std::string_view text) {
    if (text.empty()) return;
    if (position > length_) position = length_;
    if (!grow_for(length_ + text.size())) return;
    std::memmove(data_ + position + text.size(), data_ + position, length_ - position + 1);
    std::memcpy(data_ + position, text.data(), text.size());
    length_ += text.size();
}

void text_buffer::insert_char(std::size_t position, char c) { insert(position, std::string_view(&c, 1)); }

void text_buffer::insertf(std::size_t position, const char* format, ...) {
    std::vector<char> text;
    va_list args;
    va_start(args, format);
    bool ok = format_into(text, format, args);
    va_end(args);
    if (ok) insert(position, {text.data(), text.size()});
}

void text_buffer::erase(std::size_t position, std::size_t count) {
    if (count == 0 || position >= length_ || !capacity_) return;
    if (count == npos || count >= length_ - position) {
        length_ = position;
        data_[length_] = '\0';
        return;
    }
    std::memmove(data_ + position, data_ + position + count, length_ - position - count + 1);
    length_ -= count;
}

void text_buffer::clear() {
    if (!capacity_) return;
    length_ = 0;
    data_[0] = '\0';
}

std::string text_buffer::take() {
    std::string result;
    if (!capacity_ || length_ < take_stepwise_from) {
        result.assign(data_, length_);
        clear();
        return result;
    }
    // A large text is copied a step at a time and the whole pages already
    // copied are given back as it goes: where the tree was small, a text held
    // twice at this moment would be the conversion's peak. The pages stay
    // ours (they read as zeros if the buffer is written again); the first
    // page, which holds the start of the block, is kept as it is.
    result.reserve(length_);
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data_);
    std::uintptr_t given_back = (start / page + 1) * page;
    for (std::size_t done = 0; done < length_;) {
        std::size_t n = std::min(take_step, length_ - done);
        result.append(data_ + done, n);
        done += n;
        std::uintptr_t copied = (start + done) / page * page;
        if (copied > given_back) {
            madvise(reinterpret_cast<void*>(given_back), copied - given_back, MADV_DONTNEED);
            given_back = copied;
        }
    }
    clear();
    return result;
}

cell* slist_prepend(void* data, cell* list) { return new cell{data, list}; }

cell* slist_reverse(cell* list) { return reverse_links(list); }

void slist_free(cell* list) {
    while (list) {
        cell* next = list->next;
        delete list;
        list = next;
    }
}

std::optional<std::string_view> split_token(std::string_view& cursor, std::string_view separators) {
    // One separator, the common case, is found with a single search rather than a
    // search of the separators at every byte.
    const bool one = separators.size() == 1;
    std::size_t start = one ? cursor.find_first_not_of(separators[0]) : cursor.find_first_not_of(separators);
    if (start == std::string_view::npos) {
        cursor = cursor.substr(cursor.size());
        return std::nullopt;
    }
    std::size_t end = one ? cursor.find(separators[0], start) : cursor.find_first_of(separators, start);
    std::string_view token = cursor.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    cursor = end == std::string_view::npos ? cursor.substr(cursor.size()) : cursor.substr(end + 1);
    return token;
}

} // namespace markdown
