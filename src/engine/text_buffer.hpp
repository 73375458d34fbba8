// Growable byte string that every writer appends its output to, plus the
// engine's tiny pointer-cell list and re-entrant tokenizer.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace markdown {

class output_sink;

// A NUL-terminated byte string whose capacity is a power of two times 1024.
// When memory runs out the buffer keeps what it holds and ignores further
// changes; failed() tells the caller.
//
// A buffer given a sink does not grow past hand_out_size: when an append
// would need more room, the text it holds goes to the sink first, so a large
// output is never held whole. Then str() and view() hold only the text not
// handed out yet, while length() and last() still count the whole text (what
// writers look back at). Positions of insert() and erase() are in the held
// text; they never hand anything out. A sink that refuses its text fails the
// buffer (refused() tells so).
class text_buffer {
public:
    static constexpr std::size_t hand_out_size = std::size_t{1} << 20;

    explicit text_buffer(std::string_view text = {});
    ~text_buffer();
    text_buffer(const text_buffer&) = delete;
    text_buffer& operator=(const text_buffer&) = delete;
    text_buffer(text_buffer&& other) noexcept;
    text_buffer& operator=(text_buffer&& other) noexcept;

    const char* str() const { return data_; }
    std::size_t length() const { return handed_out_ + length_; }
    std::size_t capacity() const { return capacity_; }
    std::string_view view() const { return {data_, length_}; }
    bool empty() const { return length() == 0; }
    bool failed() const { return failed_; }
    bool refused() const { return refused_; }
    char last() const { return length_ ? data_[length_ - 1] : last_handed_out_; }

    // From now on the front of the text goes to sink as the buffer fills.
    void hand_out_to(output_sink* sink) { sink_ = sink; }
    // The most text held at once without a single append larger than that.
    std::size_t holds_at_most() const { return sink_ ? hand_out_size : npos; }
    // Hands the held text to the sink; false when the buffer failed.
    bool hand_out();

    // The common case, room enough, is written where the call is.
    void append(std::string_view text) {
        if (!failed_ && length_ + text.size() < capacity_) [[likely]] {
            std::memcpy(data_ + length_, text.data(), text.size());
            length_ += text.size();
            data_[length_] = '\0';
            return;
        }
        append_growing(text);
    }
    void append_char(char c) {
        if (!failed_ && length_ + 1 < capacity_) [[likely]] {
            data_[length_++] = c;
            data_[length_] = '\0';
            return;
        }
        append_growing(std::string_view(&c, 1));
    }
    // A number in decimal, as "%d" writes it, without a format to read.
    void append_number(long long value);
    void appendf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void prepend(std::string_view text);
    void insert(std::size_t position, std::string_view text);
    void insert_char(std::size_t position, char c);
    void insertf(std::size_t position, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // count == npos, or a count reaching the end, truncates at position.
    void erase(std::size_t position, std::size_t count);
    void reserve(std::size_t needed_length);
    void clear();
    // Hands the text over as a std::string and leaves the buffer empty.
    std::string take();

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
    // Room for needed_length held bytes; appends may hand the held text out
    // first (needed_length then counts it: the text moves to the front).
    bool grow_for(std::size_t needed_length, bool may_hand_out = false);
    void append_growing(std::string_view text);
    char* data_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t length_ = 0;
    bool failed_ = false;
    bool refused_ = false;
    char last_handed_out_ = '\0';
    std::size_t handed_out_ = 0;
    output_sink* sink_ = nullptr;
};

// Singly linked list of borrowed pointers.
struct cell {
    void* data = nullptr;
    cell* next = nullptr;
};
cell* slist_prepend(void* data, cell* list);
cell* slist_reverse(cell* list);
void slist_free(cell* list);

// Re-entrant tokenizer over a view: skips leading separators and returns the
// next token, or nothing at the end. The cursor moves past the token and the
// separator that ended it.
std::optional<std::string_view> split_token(std::string_view& cursor, std::string_view separators);

} // namespace markdown
