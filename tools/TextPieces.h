// A text cut into pieces the speech engine takes one at a time.
#pragma once

#include <cstddef>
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
