// What the speech service shares with the programs beside it: UTF-16 to UTF-8, the program's
// folder, and the names of the engine's data files in it.
#pragma once

#include <string>

#include "win32.h"

// UTF-16 to UTF-8; empty for an empty text and for invalid UTF-16 (an unpaired surrogate).
std::string ConvertToUTF8(const WCHAR* text);

// The directory of the program file with its separator, in UTF-8; empty when unknown (no file
// name, a name longer than the buffer, or one that is not valid UTF-16).
std::string ProgramDirectory();

// The engine's four data files in a directory, as the engine takes their paths (UTF-8).
struct NarrixDataFiles {
    std::string general;        // the general pronunciation dictionary
    std::string tavix;          // the program's own dictionary
    std::string configuration;  // the voice configuration
    std::string model;          // the voice model
};

// The names appended to a directory that ends with its separator.
NarrixDataFiles NarrixDataFilesIn(const std::string& directory);
