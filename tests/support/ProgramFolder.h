// A program folder for one test: a program and the data files the engine finds beside it,
// taken from another program folder, each of which a test may leave out or spoil.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"

class ProgramFolder {
public:
    // The data files, relative to the folder.
    static const std::vector<std::string>& DataFiles() {
        static const std::vector<std::string> files = {"cmudict.dict", "TavixPronunciations.dict",
                                                       "models/en_US-hfc_male-medium.onnx.json",
                                                       "models/en_US-hfc_male-medium.onnx"};
        return files;
    }

    // The folder under `name` in a fresh temporary folder (the name may hold any bytes).
    explicit ProgramFolder(const std::string& name = "program") : path_(temp_.path() / name) {
        std::filesystem::create_directories(path_ / "models");
    }

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    // Copies the named files (by default every data file) from another program folder.
    void CopyFrom(const std::filesystem::path& from,
                  const std::vector<std::string>& names = DataFiles()) const {
        for (const std::string& name : names) {
            std::filesystem::copy_file(from / name, path_ / name,
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }
    // Links the named files instead, for large ones that no test changes in place.
    void LinkFrom(const std::filesystem::path& from,
                  const std::vector<std::string>& names = DataFiles()) const {
        for (const std::string& name : names) {
            std::filesystem::remove(path_ / name);
            std::filesystem::create_symlink(from / name, path_ / name);
        }
    }
    // A copy of the program, runnable from the folder; returns its path.
    std::string AddProgram(const std::string& program) const {
        const std::filesystem::path copy = path_ / std::filesystem::path(program).filename();
        std::filesystem::copy_file(program, copy);
        std::filesystem::permissions(copy, std::filesystem::perms::owner_exec,
                                     std::filesystem::perm_options::add);
        return copy.string();
    }

private:
    TempDir temp_;
    std::filesystem::path path_;
};
