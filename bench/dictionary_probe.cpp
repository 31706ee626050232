// One dictionary load in a fresh process, for startup_bench: loads the file as the engine's
// start does, with a heap that nothing has used yet, and prints how long the load took
// (milliseconds), then ends at once.
//
//     dictionary_probe DICTIONARY
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "QuietOutput.h"
#include "TavixVocalize.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string path = argv[1];
    static TavixPronunciationDictionary dictionary;
    bool loaded;
    std::chrono::steady_clock::duration took;
    {
        QuietOutput quiet;
        const auto start = std::chrono::steady_clock::now();
        loaded = TavixVocalizeLoadPronunciations(path, dictionary);
        took = std::chrono::steady_clock::now() - start;
    }
    if (!loaded) return 1;
    std::printf("%.4f %zu\n", std::chrono::duration<double, std::milli>(took).count(),
                dictionary.entries.size());
    std::fflush(stdout);
    std::_Exit(0);
}
