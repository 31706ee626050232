// A text cut into pieces the speech engine takes one at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The length of a UTF-8 text in UTF-16 units: two for a character beyond the basic plane, one
// for any other character and for each byte that is not part of a valid sequence.
std::size_t Utf16Length(std::string_view text);

// Cuts the text into pieces of at most `limit` UTF-16 units (limit > 0). A text within the limit
// is one piece, the whole text. A longer one is cut, piece by piece, after the last paragraph end
// within the limit; without one, after the last sentence end; without one, after the last word;
// and a word longer than the limit is cut at the limit, between two characters. The white space
// at a cut belongs to neither piece. The pieces view the text.
std::vector<std::string_view> CutIntoPieces(std::string_view text, std::size_t limit);

// Cuts the text after each paragraph and sentence end (as CutIntoPieces tells them), and a
// sentence longer than `limit` as CutIntoPieces does; a text of one sentence is cut only as
// CutIntoPieces cuts it. The white space at a cut belongs to neither piece.
std::vector<std::string_view> CutIntoSentences(std::string_view text, std::size_t limit);

// The pieces of CutIntoSentences, read from a source a line at a time, so that a text of any
// length needs memory for a few lines and a sentence only, and a sentence is cut off as soon as
// the character after it has come. The source appends up to `size` bytes
// to a text and returns how many, 0 at its end. The pieces do not depend on how the source hands
// the bytes over; they are those of CutIntoSentences on the whole text, but that a sentence of
// over 16 KB may be cut at other word ends.
class SentenceReader {
public:
    using Source = std::function<std::size_t(std::string& text, std::size_t size)>;

    // With `drop_final_line_end`, one line end (LF or CR LF) at the very end of the text is not
    // part of it.
    SentenceReader(Source source, std::size_t limit, bool drop_final_line_end);

    // The next piece, or nothing after the last.
    std::optional<std::string> Next();

    // Whether the text goes on after the pieces returned so far (more than white space); reads
    // only as far as it must to know.
    bool HasMore();

    // Where in the text the piece that Next returned last begins, in bytes.
    std::size_t offset() const { return offset_; }

private:
    // Appends a line, or only the white space and the character after it, to the buffer; false
    // at the text's end.
    bool ReadLine(bool to_next_character);
    void Take(std::string_view piece);  // a piece of the buffer, ready to be returned
    void Keep(std::size_t from);        // drops the buffer's bytes before `from`

    Source source_;
    const std::size_t limit_;
    const bool drop_final_line_end_;
    std::string unread_;  // from the source, not yet in a line
    bool source_ended_ = false;
    std::string buffer_;              // the text from the start of a sentence not yet cut
    std::size_t buffer_at_ = 0;       // where the buffer begins in the text
    std::vector<std::string> ready_;  // pieces cut, returned from next_ on
    std::vector<std::size_t> ready_at_;
    std::size_t next_ = 0;
    std::size_t offset_ = 0;
    bool ended_ = false;
};
