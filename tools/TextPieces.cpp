#include "TextPieces.h"

#include <algorithm>

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The bytes and UTF-16 units of the character at the start of text: a valid UTF-8 sequence, or
// one byte that begins none.
struct Character {
    std::size_t bytes;
    std::size_t units;
};

Character CharacterAt(std::string_view text) {
    const unsigned char lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead < 0x80) return {1, 1};
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07;
    } else {
        return {1, 1};
    }
    if (text.size() < length) return {1, 1};
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[k]);
        if ((next & 0xC0) != 0x80) return {1, 1};
        code = (code << 6) | (next & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return {1, 1};
    }
    return {length, length == 4 ? 2u : 1u};
}

enum class Cut { None, Word, Sentence, Paragraph };

bool IsLowerAscii(char c) { return c >= 'a' && c <= 'z'; }

// Words that end in a stop without ending the sentence: titles before a name, and the Latin
// abbreviations written in running text.
bool IsAbbreviation(std::string_view word) {
    static constexpr std::string_view kAbbreviations[] = {"Mr", "Mrs", "Ms", "Dr", "Prof", "St",
                                                          "Jr", "Sr",  "Mt", "vs", "cf"};
    for (const std::string_view abbreviation : kAbbreviations) {
        if (word == abbreviation) return true;
    }
    return false;
}

// Whether the stop at `stop` (text[stop] is '.') ends a word that is no abbreviation: not an
// initial ("J.", though "I." is a word), not a word with stops inside it ("e.g.", "U.S."; an
// ellipsis ends a sentence), not a title ("Mr.").
bool StopEndsASentence(std::string_view text, std::size_t stop) {
    std::size_t first = stop;
    while (first > 0 && !IsSpace(text[first - 1])) --first;
    while (first < stop && (text[first] == '"' || text[first] == '\'' || text[first] == '(' ||
                            text[first] == '[')) {
        ++first;
    }
    const std::string_view word = text.substr(first, stop - first);
    if (word.empty()) return true;  // "..." after a space
    if (word.size() == 1 && word[0] != '.' && word[0] != 'I') return false;
    if (word.find('.') != std::string_view::npos &&
        word.find_first_not_of('.') != std::string_view::npos) {
        return word.back() == '.';
    }
    return !IsAbbreviation(word);
}

// What kind of end the white space starting at `at` makes for the text before it. A sentence
// ends at a stop, a question or an exclamation mark (closing quotes and brackets may follow),
// unless the next word begins in lower case or the stop ends an abbreviation.
Cut CutBefore(std::string_view text, std::size_t at) {
    std::size_t line_feeds = 0, next = at;
    for (; next < text.size() && IsSpace(text[next]); ++next) line_feeds += text[next] == '\n';
    if (line_feeds >= 2) return Cut::Paragraph;
    std::size_t last = at;
    while (last > 0 && (text[last - 1] == '"' || text[last - 1] == '\'' || text[last - 1] == ')' ||
                        text[last - 1] == ']')) {
        --last;
    }
    if (last == 0 || (next < text.size() && IsLowerAscii(text[next]))) return Cut::Word;
    const char mark = text[last - 1];
    if (mark == '!' || mark == '?') return Cut::Sentence;
    if (mark == '.' && StopEndsASentence(text, last - 1)) return Cut::Sentence;
    return Cut::Word;
}

}  // namespace

std::size_t Utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Character c = CharacterAt(text.substr(at));
        at += c.bytes;
        units += c.units;
    }
    return units;
}

std::vector<std::string_view> CutIntoPieces(std::string_view text, std::size_t limit) {
    if (Utf16Length(text) <= limit) return {text};
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        while (start < text.size() && IsSpace(text[start])) ++start;
        if (start == text.size()) break;
        // The furthest end within the limit, and each white space after a character up to it.
        std::size_t reach = start, units = 0;
        while (reach < text.size()) {
            const Character c = CharacterAt(text.substr(reach));
            if (units + c.units > limit) break;
            units += c.units;
            reach += c.bytes;
        }
        if (reach == start) reach += CharacterAt(text.substr(start)).bytes;  // a tiny limit
        if (reach == text.size()) {
            std::size_t end = text.size();
            while (IsSpace(text[end - 1])) --end;
            pieces.push_back(text.substr(start, end - start));
            break;
        }
        // The last end of each kind before the reach, found walking back from it.
        std::size_t best[4] = {reach, 0, 0, 0};
        for (std::size_t at = reach; at > start && best[static_cast<int>(Cut::Paragraph)] == 0;
             --at) {
            if (!IsSpace(text[at]) || IsSpace(text[at - 1])) continue;
            const int kind = static_cast<int>(CutBefore(text, at));
            if (best[kind] == 0) best[kind] = at;
        }
        std::size_t end = best[static_cast<int>(Cut::None)];
        for (const Cut kind : {Cut::Word, Cut::Sentence, Cut::Paragraph}) {
            if (best[static_cast<int>(kind)] != 0) end = best[static_cast<int>(kind)];
        }
        pieces.push_back(text.substr(start, end - start));
        start = end;
    }
    return pieces;
}

namespace {

// The sentences and paragraphs of the text, without the white space around them; the last
// runs to the text's end.
std::vector<std::string_view> SentencesOf(std::string_view text) {
    std::vector<std::string_view> sentences;
    std::size_t start = 0;
    while (start < text.size() && IsSpace(text[start])) ++start;
    for (std::size_t at = start + 1; at < text.size(); ++at) {
        if (!IsSpace(text[at]) || IsSpace(text[at - 1])) continue;
        std::size_t next = at;
        while (next < text.size() && IsSpace(text[next])) ++next;
        if (next == text.size()) break;
        if (CutBefore(text, at) >= Cut::Sentence) {
            sentences.push_back(text.substr(start, at - start));
            start = next;
        }
    }
    std::size_t end = text.size();
    while (end > start && IsSpace(text[end - 1])) --end;
    if (end > start) sentences.push_back(text.substr(start, end - start));
    return sentences;
}

// Appends the pieces of one sentence.
void AddPieces(std::string_view sentence, std::size_t limit,
               std::vector<std::string_view>& pieces) {
    for (const std::string_view piece : CutIntoPieces(sentence, limit)) pieces.push_back(piece);
}

// The bytes read at a time, and the most of a sentence held while its end is awaited: a longer
// one is passed on piece by piece.
constexpr std::size_t kSentenceReaderBlock = std::size_t{1} << 16;
constexpr std::size_t kLongestHeldSentence = std::size_t{1} << 14;

// A run of white space at the end of a long buffer without a piece shortened to the end it
// makes (two line feeds, one, or a space), so that white space is not held however long it runs.
void CompressTrailingWhiteSpace(std::string& text) {
    std::size_t start = text.size();
    while (start > 0 && IsSpace(text[start - 1])) --start;
    if (text.size() - start <= 64) return;
    const auto line_feeds =
        std::count(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(), '\n');
    text.erase(start);
    text += line_feeds >= 2 ? "\n\n" : line_feeds == 1 ? "\n" : " ";
}

}  // namespace

std::vector<std::string_view> CutIntoSentences(std::string_view text, std::size_t limit) {
    const std::vector<std::string_view> sentences = SentencesOf(text);
    if (sentences.size() < 2) return CutIntoPieces(text, limit);  // as it stands
    std::vector<std::string_view> pieces;
    for (const std::string_view sentence : sentences) AddPieces(sentence, limit, pieces);
    return pieces;
}

SentenceReader::SentenceReader(Source source, std::size_t limit, bool drop_final_line_end)
    : source_(std::move(source)), limit_(limit), drop_final_line_end_(drop_final_line_end) {}

bool SentenceReader::ReadLine(bool to_next_character) {
    // A line ends at a line feed, or after a block; when only the next character is awaited, it
    // ends there. So the pieces are the text's alone, however the source hands its bytes over.
    const auto end = [&]() -> std::size_t {
        if (to_next_character) {
            for (std::size_t k = 0; k < unread_.size(); ++k) {
                if (!IsSpace(unread_[k])) return k + 1;
            }
        }
        const std::size_t line_feed = unread_.find('\n');
        if (line_feed != std::string::npos && line_feed < kSentenceReaderBlock)
            return line_feed + 1;
        return unread_.size() >= kSentenceReaderBlock ? kSentenceReaderBlock : 0;
    };
    while (!source_ended_ && end() == 0) {
        source_ended_ = source_(unread_, kSentenceReaderBlock) == 0;
    }
    if (unread_.empty()) return false;
    const std::size_t length = source_ended_ && end() == 0 ? unread_.size() : end();
    buffer_.append(unread_, 0, length);
    unread_.erase(0, length);
    return true;
}

void SentenceReader::Take(std::string_view piece) {
    ready_.emplace_back(piece);
    ready_at_.push_back(buffer_at_ + static_cast<std::size_t>(piece.data() - buffer_.data()));
}

void SentenceReader::Keep(std::size_t from) {
    buffer_.erase(0, from);
    buffer_at_ += from;
}

std::optional<std::string> SentenceReader::Next() {
    while (next_ == ready_.size() && !ended_) {
        ready_.clear();
        ready_at_.clear();
        next_ = 0;
        // After white space, the next character may be all a sentence end waits for.
        const bool to_next_character = !buffer_.empty() && IsSpace(buffer_.back());
        if (!ReadLine(to_next_character)) {
            ended_ = true;
            if (drop_final_line_end_ && !buffer_.empty() && buffer_.back() == '\n') {
                buffer_.pop_back();
                if (!buffer_.empty() && buffer_.back() == '\r') buffer_.pop_back();
            }
            // Only a text that never made a piece before its end can be one as it stands.
            std::vector<std::string_view> pieces;
            if (buffer_at_ == 0) {
                pieces = CutIntoSentences(buffer_, limit_);
            } else {
                for (const std::string_view sentence : SentencesOf(buffer_)) {
                    AddPieces(sentence, limit_, pieces);
                }
            }
            for (const std::string_view piece : pieces) Take(piece);
            break;
        }
        // Every sentence but the last is whole: the white space after it, and the character
        // after that, are in the buffer. The last may go on in the next line.
        const std::vector<std::string_view> sentences = SentencesOf(buffer_);
        if (sentences.size() >= 2) {
            std::vector<std::string_view> pieces;
            for (std::size_t k = 0; k + 1 < sentences.size(); ++k) {
                AddPieces(sentences[k], limit_, pieces);
            }
            for (const std::string_view piece : pieces) Take(piece);
            Keep(static_cast<std::size_t>(sentences.back().data() - buffer_.data()));
        } else if (buffer_.size() > kLongestHeldSentence) {
            // A sentence this long is passed on but for its last piece, which may go on.
            std::vector<std::string_view> pieces;
            if (!sentences.empty()) AddPieces(sentences[0], limit_, pieces);
            if (pieces.size() >= 2) {
                for (std::size_t k = 0; k + 1 < pieces.size(); ++k) Take(pieces[k]);
                Keep(static_cast<std::size_t>(pieces.back().data() - buffer_.data()));
            } else {
                CompressTrailingWhiteSpace(buffer_);
            }
        }
    }
    if (next_ == ready_.size()) return std::nullopt;
    offset_ = ready_at_[next_];
    return std::move(ready_[next_++]);
}

bool SentenceReader::HasMore() {
    if (next_ < ready_.size()) return true;
    while (!ended_) {
        if (buffer_.find_first_not_of(" \t\n\v\f\r") != std::string::npos) return true;
        if (!ReadLine(true)) return false;
    }
    return false;
}
