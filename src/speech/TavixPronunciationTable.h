// A compact, read-only pronunciation table: headwords to ARPAbet symbols in plain byte order.
//
// Every headword and its symbols live in one byte arena of the table's own (the headword, then
// the symbols joined by single spaces); a sorted array of 16-byte records points into it.
// Lookups are binary searches comparing unsigned bytes, so the table behaves like an ordered map
// of strings to lists of strings at a fraction of its memory and load time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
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
    struct Record {
        uint64_t offset;  // headword start in the arena; the symbols follow it
        uint32_t headword_length;
        uint32_t symbols_length;
    };
    static_assert(sizeof(Record) == 16);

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
        Entry operator*() const { return table_->EntryAt(*record_); }
        Entry operator[](difference_type n) const { return *(*this + n); }
        Iterator& operator++() { return ++record_, *this; }
        Iterator operator++(int) { return Iterator(table_, record_++); }
        Iterator& operator--() { return --record_, *this; }
        Iterator operator--(int) { return Iterator(table_, record_--); }
        Iterator& operator+=(difference_type n) { return record_ += n, *this; }
        Iterator& operator-=(difference_type n) { return record_ -= n, *this; }
        friend Iterator operator+(Iterator i, difference_type n) { return i += n; }
        friend Iterator operator+(difference_type n, Iterator i) { return i += n; }
        friend Iterator operator-(Iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const Iterator& a, const Iterator& b) {
            return a.record_ - b.record_;
        }
        bool operator==(const Iterator& other) const { return record_ == other.record_; }
        auto operator<=>(const Iterator& other) const { return record_ <=> other.record_; }

    private:
        friend class TavixPronunciationTable;
        Iterator(const TavixPronunciationTable* table, const Record* record)
            : table_(table), record_(record) {}

        const TavixPronunciationTable* table_ = nullptr;
        const Record* record_ = nullptr;
    };
    using const_iterator = Iterator;

    class Builder;

    // Longest headword, and longest symbols text (symbols and the spaces between them).
    static constexpr std::size_t kMaximumLength = std::numeric_limits<uint32_t>::max();

    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    Iterator begin() const { return Iterator(this, records_.data()); }
    Iterator end() const { return Iterator(this, records_.data() + records_.size()); }

    // The entry whose headword equals the key byte for byte, or end().
    Iterator find(std::string_view key) const {
        const auto at = std::lower_bound(
            records_.begin(), records_.end(), key,
            [this](const Record& record, std::string_view k) { return HeadwordOf(record) < k; });
        if (at == records_.end() || HeadwordOf(*at) != key) return end();
        return Iterator(this, records_.data() + (at - records_.begin()));
    }
    bool contains(std::string_view key) const { return find(key) != end(); }

    void clear() {
        arena_.clear();
        arena_.shrink_to_fit();
        records_.clear();
        records_.shrink_to_fit();
    }

private:
    std::string_view HeadwordOf(const Record& record) const {
        return std::string_view(arena_.data() + record.offset, record.headword_length);
    }
    Entry EntryAt(const Record& record) const {
        const char* headword = arena_.data() + record.offset;
        return Entry{std::string_view(headword, record.headword_length),
                     TavixPronunciationSymbols(std::string_view(headword + record.headword_length,
                                                                record.symbols_length))};
    }

    std::string arena_;
    std::vector<Record> records_;
};

// Collects entries in any order, copying each into the table's arena; Finish puts them in key
// order and keeps, for each headword, the entry that was added first.
class TavixPronunciationTable::Builder {
public:
    // Room for `arena_bytes` of headwords and symbols, which a reader can bound by the size of
    // the text it reads the entries from.
    explicit Builder(std::size_t arena_bytes = 0) { table_.arena_.reserve(arena_bytes); }

    // Adds the headword with its symbols, given as one text of symbols joined by single spaces
    // (at least one symbol, no empty one). A headword already added last is dropped at once.
    // False, adding nothing, when there is no symbol, or the headword or the symbols are longer
    // than kMaximumLength.
    bool Add(std::string_view headword, std::string_view symbols) {
        if (symbols.empty() || symbols.size() > kMaximumLength ||
            headword.size() > kMaximumLength) {
            return false;
        }
        std::vector<Record>& records = table_.records_;
        if (!records.empty()) {
            const std::string_view last = table_.HeadwordOf(records.back());
            if (headword == last) return true;
            if (headword < last) in_order_ = false;
        }
        std::string& arena = table_.arena_;
        records.push_back(Record{arena.size(), static_cast<uint32_t>(headword.size()),
                                 static_cast<uint32_t>(symbols.size())});
        arena.append(headword);
        arena.append(symbols);
        return true;
    }

    TavixPronunciationTable Finish() && {
        std::vector<Record>& records = table_.records_;
        if (!in_order_) {
            // Equal headwords keep the order they were added in, so the first stays first.
            std::stable_sort(records.begin(), records.end(),
                             [this](const Record& a, const Record& b) {
                                 return table_.HeadwordOf(a) < table_.HeadwordOf(b);
                             });
            records.erase(std::unique(records.begin(), records.end(),
                                      [this](const Record& a, const Record& b) {
                                          return table_.HeadwordOf(a) == table_.HeadwordOf(b);
                                      }),
                          records.end());
        }
        GiveBackSpareRoom(records);
        GiveBackSpareRoom(table_.arena_);
        return std::move(table_);
    }

private:
    // Shrinking copies the whole container, which costs more time and peak memory than a little
    // spare room (the blank, comment and duplicate lines of a typical file) is worth.
    template <typename Container>
    static void GiveBackSpareRoom(Container& container) {
        if (container.capacity() - container.size() > container.capacity() / 4) {
            container.shrink_to_fit();
        }
    }

    TavixPronunciationTable table_;
    bool in_order_ = true;
};
