// The memo table: the answers of the recogniser's rules by rule and
// position, in segments of slots with records for the answers that carry a
// value, so that a rule asked again at a position answers at once.
#include "engine/parser.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace markdown::detail {

namespace {
// A word: position + 1 (0 in an empty slot) in the upper half, the rule, and
// the answer in the lowest 25 bits.
constexpr unsigned payload_bits = 25;
constexpr std::uint64_t payload_mask = (std::uint64_t{1} << payload_bits) - 1;
constexpr std::uint32_t failed_code = static_cast<std::uint32_t>(payload_mask);
constexpr std::uint32_t failed_at_end_code = failed_code - 1;
// Answers below this are the end's distance from the position; those from it
// on name a record.
constexpr std::uint32_t record_base = 1u << 24;
constexpr std::uint32_t record_limit = failed_at_end_code - record_base;
constexpr std::size_t segment_slots = memo_table::segment_slots;
constexpr std::size_t slot_mask = segment_slots - 1;
// A large table grows by an eighth at a time (a small one doubles).
constexpr std::size_t growth_divisor = 8;
// Slots after the last a probe starts at, for the last run to spill into.
constexpr std::size_t spare_slots(std::size_t slots) { return std::min(slots, segment_slots) / 16; }
// A table of one segment is filled to three quarters of the slots probes
// start at, a larger one to seven eighths: runs of words are longer there,
// which costs little beside the memory it saves.
constexpr bool over_full(std::size_t count, std::size_t slots) {
    const std::size_t homes = slots - spare_slots(slots);
    return slots > segment_slots ? count * 8 > homes * 7 : count * 4 > homes * 3;
}
// A new table's size: most parses are short pieces (list items, quotes,
// spans), which remember a few answers, and the table is wiped for the next.
constexpr std::size_t first_slots = 16;
// The least table size (a power of two up to a segment, whole segments past
// it) that holds this many entries.
std::size_t size_for(std::size_t entries) {
    std::size_t slots = first_slots;
    while (slots < segment_slots && over_full(entries, slots)) slots *= 2;
    while (over_full(entries, slots)) slots += segment_slots;
    return slots;
}
std::uint64_t key_of(std::uint32_t rule, std::size_t position) {
    return static_cast<std::uint64_t>(position + 1) << memo_table::rule_bits | rule;
}
} // namespace

const memo_table::entry* memo_table::find(std::uint32_t rule, std::size_t position) const {
    if (!count_) return nullptr;
    const std::uint64_t key = key_of(rule, position);
    const std::uint64_t hash = hash_of(key);
    std::size_t i = home_of(hash, homes_);
    const std::uint64_t* segment = segments_[i >> segment_bits].get();
    std::uint64_t w;
    for (;;) {
        w = segment[i & slot_mask];
        if (!w) return nullptr;
        const std::uint64_t k = w >> payload_bits;
        if (k == key) break;
        if (hash_of(k) > hash) return nullptr;  // passed the place the key would hold
        if (++i == slots_) return nullptr;
        if (!(i & slot_mask)) segment = segments_[i >> segment_bits].get();
    }
    const std::uint32_t answer = static_cast<std::uint32_t>(w & payload_mask);
    if (answer == failed_code) {
        found_ = {failed, nullptr};
    } else if (answer == failed_at_end_code) {
        found_ = {failed_at_end, nullptr};
    } else if (answer < record_base) {
        found_ = {static_cast<std::uint32_t>(position + answer), nullptr};
    } else {
        const std::size_t r = answer - record_base;
        const record_chunk& chunk = *records_[r / records_per_chunk];
        found_ = {chunk.ends[r % records_per_chunk], node_at(chunk.values[r % records_per_chunk])};
    }
    return &found_;
}

void memo_table::store(std::uint32_t rule, std::size_t position, std::uint32_t end, md_node* value) {
    std::uint64_t answer;
    if (value || (end < failed_at_end && (end < position || end - position >= record_base))) {
        if (record_count_ >= record_limit) return;
        const std::size_t r = record_count_++;
        if (r / records_per_chunk == records_.size()) records_.push_back(new_chunk());
        record_chunk& chunk = *records_[r / records_per_chunk];
        chunk.ends[r % records_per_chunk] = end;
        chunk.values[r % records_per_chunk] = node_ref_of(value);
        answer = record_base + r;
        if (value) ++values_stored_;
    } else {
        answer = end == failed ? failed_code : end == failed_at_end ? failed_at_end_code : end - position;
    }
    std::uint64_t w = key_of(rule, position) << payload_bits | answer;
    for (;;) {
        if (!slots_ || over_full(count_ + 1, slots_)) grow();
        if (place(w)) return;
        grow();
    }
}

// Puts a word in its place: before the first word with a greater hash, and
// the words from there to the next empty slot move up by one. When that run
// reaches the end of the table (rare: growing spreads it), the last word is
// left over in w and false returned.
bool memo_table::place(std::uint64_t& w) {
    const std::uint64_t key = w >> payload_bits;
    const std::uint64_t hash = hash_of(key);
    std::size_t i = home_of(hash, homes_);
    std::uint64_t* segment = segments_[i >> segment_bits].get();
    for (;;) {
        std::uint64_t& slot = segment[i & slot_mask];
        const std::uint64_t x = slot;
        if (!x || (x >> payload_bits) == key) {
            if (!x) ++count_;
            slot = w;
            return true;
        }
        if (hash_of(x >> payload_bits) > hash) break;
        if (++i == slots_) return false;
        if (!(i & slot_mask)) segment = segments_[i >> segment_bits].get();
    }
    for (;;) {
        std::uint64_t& slot = segment[i & slot_mask];
        const std::uint64_t x = slot;
        slot = w;
        if (!x) {
            ++count_;
            return true;
        }
        w = x;
        if (++i == slots_) return false;
        if (!(i & slot_mask)) segment = segments_[i >> segment_bits].get();
    }
}

void* memo_table::block_pool::take(std::size_t bytes) {
    std::vector<void*>& free = free_[bytes == segment_bytes ? 0 : 1];
    ++live_;
    if (!free.empty()) {
        void* block = free.back();
        free.pop_back();
        return block;
    }
    if (used_ + bytes > slab_bytes) {
        slabs_.push_back(std::unique_ptr<std::byte[]>(new std::byte[slab_bytes]));
        used_ = 0;
    }
    used_ += bytes;
    return slabs_.back().get() + used_ - bytes;
}

void memo_table::block_pool::give(void* block, std::size_t bytes) {
    if (--live_ == 0) {  // all slabs go back whole
        slabs_.clear();
        free_[0].clear();
        free_[1].clear();
        used_ = slab_bytes;
        return;
    }
    free_[bytes == segment_bytes ? 0 : 1].push_back(block);
}

// A small table's array of its own; a segment of a large one from the slabs.
memo_table::segment_ptr memo_table::new_segment(std::size_t slots) {
    if (slots < segment_slots) return segment_ptr(new std::uint64_t[slots](), segment_return{});
    auto* segment = static_cast<std::uint64_t*>(pool_.take(segment_bytes));
    std::memset(segment, 0, segment_bytes);
    return segment_ptr(segment, segment_return{&pool_});
}

// The first chunk of records, which stays for the next parse, is its own;
// the others come from the slabs.
memo_table::chunk_ptr memo_table::new_chunk() {
    if (records_.empty()) return chunk_ptr(new record_chunk, chunk_return{});
    return chunk_ptr(new (pool_.take(sizeof(record_chunk))) record_chunk, chunk_return{&pool_});
}

// Builds a table of the given size from the words at or after a position.
// Words come in hash order, so each goes to its home or just after the one
// placed before it.
void memo_table::rebuild(std::size_t slots, std::uint32_t first_kept) {
    const std::vector<segment_ptr> old = std::move(segments_);
    const std::size_t old_slots = slots_;
    for (;;) {
        segments_.clear();
        const std::size_t per_segment = std::min(slots, segment_slots);
        for (std::size_t k = 0; k < slots / per_segment; ++k)
            segments_.push_back(new_segment(per_segment));
        const std::size_t homes = slots - spare_slots(slots);
        std::size_t next = 0, count = 0;
        for (std::size_t r = 0; r < old_slots && next <= slots; ++r) {
            const std::uint64_t w = old[r >> segment_bits][r & slot_mask];
            if (!w || (w >> 32) < first_kept) continue;
            const std::size_t place = std::max(home_of(hash_of(w >> payload_bits), homes), next);
            next = place + 1;
            if (place < slots) segments_[place >> segment_bits][place & slot_mask] = w;
            ++count;
        }
        if (next <= slots) {
            slots_ = slots;
            homes_ = homes;
            count_ = count;
            return;
        }
        slots = slots < segment_slots ? slots * 2 : slots + segment_slots;
    }
}

// Places every word from slot `from` on again for the current size, dropping
// those before a position. A word's new place is never after its old one
// (the table only grew at the front, or words were dropped), so the pass goes
// from the start and never overwrites a word it has not read.
template <bool dropping>
void memo_table::settle(std::size_t from, std::uint32_t first_kept) {
    const std::size_t slots = slots_, homes = homes_;
    std::size_t next = 0, count = 0;
    std::size_t target_index = 0;  // the segment words are placed in
    std::uint64_t* target = segments_[0].get();
    for (std::size_t k = from >> segment_bits; k < segments_.size(); ++k) {
        std::uint64_t* segment = segments_[k].get();
        const std::size_t size = std::min(slots - (k << segment_bits), segment_slots);
        for (std::size_t j = 0; j < size; ++j) {
            const std::uint64_t w = segment[j];
            if (!w) continue;
            segment[j] = 0;
            if (dropping && (w >> 32) < first_kept) continue;
            const std::size_t place = std::max(home_of(hash_of(w >> payload_bits), homes), next);
            if ((place >> segment_bits) != target_index) {
                target_index = place >> segment_bits;
                target = segments_[target_index].get();
            }
            target[place & slot_mask] = w;
            next = place + 1;
            ++count;
        }
    }
    count_ = count;
}

void memo_table::grow() {
    if (slots_ < segment_slots) {
        rebuild(slots_ ? slots_ * 2 : first_slots, 0);
        return;
    }
    const std::size_t segments = segments_.size();
    const std::size_t added = segments < growth_divisor ? segments : (segments + growth_divisor - 1) / growth_divisor;
    std::vector<segment_ptr> grown;
    grown.reserve(segments_.size() + added);
    for (std::size_t k = 0; k < added; ++k) grown.push_back(new_segment(segment_slots));
    for (segment_ptr& segment : segments_) grown.push_back(std::move(segment));
    segments_ = std::move(grown);
    slots_ += added * segment_slots;
    homes_ = slots_ - spare_slots(slots_);
    settle<false>(added * segment_slots, 0);
}

// Drops the records no word names any more and numbers the rest in order,
// in place.
void memo_table::compact_records() {
    if (!record_count_) return;
    auto record_of = [](std::uint64_t w) {
        const std::uint32_t answer = static_cast<std::uint32_t>(w & payload_mask);
        return answer >= record_base && answer < failed_at_end_code ? answer - record_base : record_limit;
    };
    std::vector<std::uint64_t> named((record_count_ + 63) / 64);
    for (std::size_t i = 0; i < slots_; ++i)
        if (std::uint32_t r = record_of(word(i)); r != record_limit) named[r / 64] |= std::uint64_t{1} << (r % 64);
    std::vector<std::uint32_t> before(named.size());
    std::uint32_t kept = 0;
    for (std::size_t k = 0; k < named.size(); ++k) {
        before[k] = kept;
        kept += static_cast<std::uint32_t>(std::popcount(named[k]));
    }
    auto new_index = [&](std::uint32_t r) {
        const std::uint64_t below = named[r / 64] & ((std::uint64_t{1} << (r % 64)) - 1);
        return before[r / 64] + static_cast<std::uint32_t>(std::popcount(below));
    };
    for (std::uint32_t r = 0; r < record_count_; ++r) {
        if (!(named[r / 64] >> (r % 64) & 1)) continue;
        const std::uint32_t to = new_index(r);
        const record_chunk& from_chunk = *records_[r / records_per_chunk];
        record_chunk& to_chunk = *records_[to / records_per_chunk];
        to_chunk.ends[to % records_per_chunk] = from_chunk.ends[r % records_per_chunk];
        to_chunk.values[to % records_per_chunk] = from_chunk.values[r % records_per_chunk];
    }
    for (std::size_t i = 0; i < slots_; ++i)
        if (std::uint32_t r = record_of(word(i)); r != record_limit)
            word(i) = (word(i) & ~payload_mask) | (record_base + new_index(r));
    record_count_ = kept;
    records_.resize(std::max<std::size_t>(1, (kept + records_per_chunk - 1) / records_per_chunk));
}

void memo_table::forget_before(std::size_t position) {
    // Only once the table has doubled since the last time, so that what is
    // kept is not copied again and again.
    if (count_ < 2 * kept_ + 1024) return;
    settle<true>(0, static_cast<std::uint32_t>(position + 1));
    // A table far larger than what it keeps is made smaller (a copy of the
    // few entries kept).
    if (std::size_t slots = size_for(2 * count_); 2 * slots <= slots_) rebuild(slots, 0);
    compact_records();
    kept_ = count_;
}

std::size_t memo_table::longest_probe() const {
    std::size_t longest = 0;
    for (std::size_t i = 0; i < slots_; ++i)
        if (const std::uint64_t w = word(i)) longest = std::max(longest, i - home_of(hash_of(w >> payload_bits), homes_) + 1);
    return longest;
}

void memo_table::clear() {
    if (slots_ > 64) {
        segments_.clear();
        slots_ = homes_ = 0;
    } else if (count_) {
        std::memset(segments_[0].get(), 0, slots_ * sizeof(std::uint64_t));
    }
    // The first chunk of records stays for the next parse.
    if (records_.size() > 1) records_.resize(1);
    record_count_ = 0;
    count_ = 0;
    kept_ = 0;
}

} // namespace markdown::detail
