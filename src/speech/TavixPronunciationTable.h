// A compact, read-only pronunciation table: headwords to ARPAbet symbols in plain byte order.
//
// Every entry lives in one text of the table's own, its arena, as a line: the headword, white
// space, the symbols joined by single spaces, a line feed. A headword holds no white space and
// a symbol no white space, so the line's layout tells where each part ends. The table itself is
// a sorted array of 4-byte arena offsets, one per entry. A dictionary file's text can become the
// arena as it is, with its data lines made entries where they stand (most already are), so a
// loaded file costs its own size and four bytes an entry. Lookups are binary searches comparing
// unsigned bytes, so the table behaves like an ordered map of strings to lists of strings.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

// The symbols of one pronunciation: a view of a text that holds them separated by single
// spaces. An empty text holds no symbol. Valid while the text it views lives.
class TavixPronunciationSymbols {
public:
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string_view*;
        using reference = std::string_view;

        Iterator() = default;
        std::string_view operator*() const { return symbol_; }
        const std::string_view* operator->() const { return &symbol_; }
        Iterator& operator++() {
            const char* next = symbol_.data() + symbol_.size();
            if (next == end_) {
                *this = Iterator();
            } else {
                Start(next + 1, end_);
            }
            return *this;
        }
        Iterator operator++(int) {
            Iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const Iterator& other) const {
            return symbol_.data() == other.symbol_.data() && end_ == other.end_;
        }

    private:
        friend class TavixPronunciationSymbols;
        Iterator(const char* begin, const char* end) { Start(begin, end); }
        void Start(const char* begin, const char* end) {
            const char* stop = std::find(begin, end, ' ');
            symbol_ = std::string_view(begin, static_cast<std::size_t>(stop - begin));
            end_ = end;
        }

        std::string_view symbol_;
        const char* end_ = nullptr;
    };

    TavixPronunciationSymbols() = default;
    explicit TavixPronunciationSymbols(std::string_view text) : text_(text) {}

    Iterator begin() const {
        return text_.empty() ? Iterator() : Iterator(text_.data(), text_.data() + text_.size());
    }
    Iterator end() const { return Iterator(); }
    bool empty() const { return text_.empty(); }
    std::size_t size() const {
        return text_.empty()
                   ? 0
                   : 1 + static_cast<std::size_t>(std::count(text_.begin(), text_.end(), ' '));
    }
    // The symbols as they are stored: joined by single spaces.
    std::string_view text() const { return text_; }
    std::vector<std::string> ToVector() const { return std::vector<std::string>(begin(), end()); }

private:
    std::string_view text_;
};

class TavixPronunciationTable {
    using Offset = uint32_t;

public:
    struct Entry {
        std::string_view headword;
        TavixPronunciationSymbols symbols;
    };

    // Walks the entries in key order; dereferencing yields an Entry by value.
    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using reference = Entry;

        Iterator() = default;
        Entry operator*() const { return table_->EntryAt(*offset_); }
        Entry operator[](difference_type n) const { return *(*this + n); }
        Iterator& operator++() { return ++offset_, *this; }
        Iterator operator++(int) { return Iterator(table_, offset_++); }
        Iterator& operator--() { return --offset_, *this; }
        Iterator operator--(int) { return Iterator(table_, offset_--); }
        Iterator& operator+=(difference_type n) { return offset_ += n, *this; }
        Iterator& operator-=(difference_type n) { return offset_ -= n, *this; }
        friend Iterator operator+(Iterator i, difference_type n) { return i += n; }
        friend Iterator operator+(difference_type n, Iterator i) { return i += n; }
        friend Iterator operator-(Iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const Iterator& a, const Iterator& b) {
            return a.offset_ - b.offset_;
        }
        bool operator==(const Iterator& other) const { return offset_ == other.offset_; }
        auto operator<=>(const Iterator& other) const { return offset_ <=> other.offset_; }

    private:
        friend class TavixPronunciationTable;
        Iterator(const TavixPronunciationTable* table, const Offset* offset)
            : table_(table), offset_(offset) {}

        const TavixPronunciationTable* table_ = nullptr;
        const Offset* offset_ = nullptr;
    };
    using const_iterator = Iterator;

    class Builder;

    // The largest arena offset at which an entry can begin.
    static constexpr std::size_t kMaximumOffset = std::numeric_limits<Offset>::max();

    // Space, tab, line feed, vertical tab, form feed and carriage return.
    static bool IsSpace(unsigned char c) { return c == ' ' || static_cast<unsigned>(c - '\t') < 5; }

    std::size_t size() const { return offsets_.size(); }
    bool empty() const { return offsets_.empty(); }
    Iterator begin() const { return Iterator(this, offsets_.data()); }
    Iterator end() const { return Iterator(this, offsets_.data() + offsets_.size()); }

    // The entry whose headword equals the key byte for byte, or end().
    Iterator find(std::string_view key) const {
        const auto at = std::lower_bound(
            offsets_.begin(), offsets_.end(), key,
            [this](Offset offset, std::string_view k) { return Compare(offset, k) < 0; });
        if (at == offsets_.end() || Compare(*at, key) != 0) return end();
        return Iterator(this, offsets_.data() + (at - offsets_.begin()));
    }
    bool contains(std::string_view key) const { return find(key) != end(); }

    void clear() {
        std::string().swap(arena_);
        std::vector<Offset>().swap(offsets_);
    }

private:
    // The headword at the offset against the key: negative, zero or positive as it comes before,
    // equals or comes after it in plain byte order.
    int Compare(Offset offset, std::string_view key) const {
        const unsigned char* headword =
            reinterpret_cast<const unsigned char*>(arena_.data()) + offset;
        for (std::size_t k = 0; k < key.size(); ++k) {
            if (IsSpace(headword[k])) return -1;  // the headword ends first
            const unsigned char c = static_cast<unsigned char>(key[k]);
            if (headword[k] != c) return headword[k] < c ? -1 : 1;
        }
        return IsSpace(headword[key.size()]) ? 0 : 1;
    }
    Entry EntryAt(Offset offset) const {
        const char* headword = arena_.data() + offset;
        const char* symbols = headword;
        while (!IsSpace(static_cast<unsigned char>(*symbols))) ++symbols;
        const std::size_t headword_length = static_cast<std::size_t>(symbols - headword);
        while (IsSpace(static_cast<unsigned char>(*symbols))) ++symbols;
        const char* line_end = static_cast<const char*>(std::memchr(
            symbols, '\n', static_cast<std::size_t>(arena_.data() + arena_.size() - symbols)));
        return Entry{std::string_view(headword, headword_length),
                     TavixPronunciationSymbols(
                         std::string_view(symbols, static_cast<std::size_t>(line_end - symbols)))};
    }

    std::string arena_;
    std::vector<Offset> offsets_;
};

// Collects entries in any order; Finish puts them in key order and keeps, for each headword,
// the entry that was added first.
class TavixPronunciationTable::Builder {
public:
    // Room for `arena_bytes` of entries copied by Add.
    explicit Builder(std::size_t arena_bytes = 0) { table_.arena_.reserve(arena_bytes); }

    // A builder whose arena is `text`, for entries that the caller writes into it in the table's
    // layout (text() gives them room) and then adds by their offsets with AddAt.
    static Builder Over(std::string text) {
        Builder builder;
        builder.table_.arena_ = std::move(text);
        return builder;
    }
    char* text() { return table_.arena_.data(); }
    void ReserveEntries(std::size_t entries) { table_.offsets_.reserve(entries); }

    // Adds a copy of the headword (no white space in it) with its symbols, given as one text of
    // symbols joined by single spaces (at least one symbol, no empty one). A headword already
    // added last is dropped at once. False, adding nothing, when there is no symbol or the arena
    // has grown past the table's reach.
    bool Add(std::string_view headword, std::string_view symbols) {
        std::string& arena = table_.arena_;
        if (symbols.empty() || arena.size() > kMaximumOffset) return false;
        const std::size_t offset = arena.size();
        arena.append(headword);
        arena.push_back(' ');
        arena.append(symbols);
        arena.push_back('\n');
        if (!Append(static_cast<Offset>(offset), headword.size())) arena.resize(offset);
        return true;
    }

    // Adds the entry written at `offset` of the arena, after every entry added before it: its
    // headword (`headword_length` bytes), white space, its symbols (at least one) joined by
    // single spaces, a line feed. A headword already added last is dropped at once. False, adding
    // nothing, when the offset is past the table's reach.
    bool AddAt(std::size_t offset, std::size_t headword_length) {
        if (offset > kMaximumOffset) return false;
        Append(static_cast<Offset>(offset), headword_length);
        return true;
    }

    TavixPronunciationTable Finish() && {
        if (!in_order_) Sort();
        return std::move(table_);
    }

private:
    // Adds the entry unless its headword is the last one's; whether it did.
    bool Append(Offset offset, std::size_t headword_length) {
        std::vector<Offset>& offsets = table_.offsets_;
        const uint64_t key = Key(offset, headword_length);
        if (!offsets.empty()) {
            const int order = last_key_ != key ? (last_key_ < key ? -1 : 1)
                                               : Order(offsets.back(), offset);
            if (order == 0) return false;
            if (order > 0) in_order_ = false;
        }
        offsets.push_back(offset);
        last_key_ = key;
        return true;
    }

    // The headword's first eight bytes as a number, zeros after a shorter one: two headwords
    // whose keys differ are in the order of their keys, which most neighbours in a sorted file
    // show without a look at their bytes.
    uint64_t Key(Offset offset, std::size_t length) const {
        const unsigned char* headword =
            reinterpret_cast<const unsigned char*>(table_.arena_.data()) + offset;
        uint64_t key = 0;
        if (table_.arena_.size() - offset >= 8) {
            std::memcpy(&key, headword, 8);
            if constexpr (std::endian::native == std::endian::little) key = __builtin_bswap64(key);
            if (length < 8) key &= ~(~uint64_t{0} >> 8 * length);
        } else {
            for (std::size_t k = 0; k < 8; ++k) key = key << 8 | (k < length ? headword[k] : 0);
        }
        return key;
    }

    // The headwords at two offsets in plain byte order: negative, zero or positive. Each ends at
    // the white space after it.
    int Order(Offset a, Offset b) const {
        const unsigned char* x = reinterpret_cast<const unsigned char*>(table_.arena_.data()) + a;
        const unsigned char* y = reinterpret_cast<const unsigned char*>(table_.arena_.data()) + b;
        while (*x == *y && !IsSpace(*x)) ++x, ++y;
        const bool x_ends = IsSpace(*x), y_ends = IsSpace(*y);
        if (x_ends || y_ends) return x_ends == y_ends ? 0 : x_ends ? -1 : 1;
        return *x < *y ? -1 : 1;
    }

    // Puts the entries in key order and keeps the first added for each headword. Entries lie in
    // the arena in the order they were added, so headword and then offset order them wholly. A
    // file in order but for a few places (two sorted parts, a handful of lines out of place)
    // costs a sort of those few and a binary search for each in the longest run in order, which
    // is copied as it stands around them.
    void Sort() {
        std::vector<Offset>& offsets = table_.offsets_;
        const auto before = [this](Offset a, Offset b) {
            const int order = Order(a, b);
            return order < 0 || (order == 0 && a < b);
        };
        std::size_t longest = 0, longest_size = 0;
        for (std::size_t start = 0, k = 1; k <= offsets.size(); ++k) {
            if (k == offsets.size() || before(offsets[k], offsets[k - 1])) {
                if (k - start > longest_size) longest = start, longest_size = k - start;
                start = k;
            }
        }
        // Within a run, headwords rise strictly: the builder drops a repeat of the last one.
        const auto run = offsets.begin() + static_cast<std::ptrdiff_t>(longest);
        const auto run_end = run + static_cast<std::ptrdiff_t>(longest_size);
        std::vector<Offset> others(offsets.begin(), run);
        others.insert(others.end(), run_end, offsets.end());
        std::sort(others.begin(), others.end(), before);
        std::vector<Offset> sorted;
        sorted.reserve(offsets.size());
        auto from = run;
        for (const Offset other : others) {
            const auto at = std::lower_bound(from, run_end, other, before);
            sorted.insert(sorted.end(), from, at);
            from = at;
            // What comes first for a headword is the one added first; the rest go.
            if (!sorted.empty() && Order(sorted.back(), other) == 0) continue;
            sorted.push_back(other);
            while (from != run_end && Order(*from, other) == 0) ++from;
        }
        sorted.insert(sorted.end(), from, run_end);
        offsets = std::move(sorted);
    }

    TavixPronunciationTable table_;
    uint64_t last_key_ = 0;  // of the last entry added
    bool in_order_ = true;
};
