// Where the hive's file is, and reading and replacing it safely.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Registry.h"

namespace {

std::string Getenv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// "a/b" gives "a", "/x" gives "/", and a bare "x" gives the current folder ".".
std::string Folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates the folder and its missing parents (mode 0700, as a configuration folder).
bool MakeFolders(const std::string& folder) {
    struct stat status {};
    if (stat(folder.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    if (errno != ENOENT) return false;
    const std::string parent = Folder(folder);
    // Folder returns "/" and "." unchanged, so comparing parent with folder ends the recursion
    // there.
    if (parent != folder && !MakeFolders(parent)) return false;
    // EEXIST counts as success because another process may create the folder between the stat and
    // this call.
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool ReadWhole(const std::string& path, std::string& text) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    text.clear();
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // close may change errno, and LoadHiveFile needs the read's own error to tell a
            // missing file from an unreadable one.
            const int saved = errno;
            close(fd);
            errno = saved;
            return false;
        }
        if (got == 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    close(fd);
    return true;
}

// write may accept only part of the data, so the loop continues from the first unwritten byte.
bool WriteWhole(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Renames the file to the first free name path.damaged, path.damaged.2, ...; the name or "".
std::string SetAside(const std::string& path) {
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        const std::string aside =
            path + ".damaged" + (attempt == 1 ? "" : "." + std::to_string(attempt));
        // RENAME_NOREPLACE makes the check and the rename one step, so an earlier damaged copy is
        // never overwritten. Only EEXIST moves on to the next name; other errors end the search
        // with errno set for the caller.
        if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            return aside;
        }
        if (errno != EEXIST) return "";
    }
    errno = EEXIST;
    return "";
}

}  // namespace

namespace NarrixLayer {

// The first usable source wins: NARRIX_REGISTRY, an absolute XDG_CONFIG_HOME, HOME, then the
// user's password entry. A relative XDG_CONFIG_HOME is skipped, and the result is empty when no
// home is known.
std::string DefaultHiveFile() {
    const std::string chosen = Getenv("NARRIX_REGISTRY");
    if (!chosen.empty()) return chosen;
    const std::string config = Getenv("XDG_CONFIG_HOME");
    if (!config.empty() && config[0] == '/') return config + "/narrix/registry";
    std::string home = Getenv("HOME");
    if (home.empty()) {
        const passwd* user = getpwuid(getuid());
        if (user != nullptr && user->pw_dir != nullptr) home = user->pw_dir;
    }
    return home.empty() ? "" : home + "/.config/narrix/registry";
}

// The result tells whether changes may be saved to this path, not whether data was found: a
// missing or empty file gives true.
bool LoadHiveFile(const std::string& path, HiveKey& root) {
    std::string text;
    if (!ReadWhole(path, text)) {
        if (errno == ENOENT) return true;
        std::fprintf(stderr,
                     "narrix layer: cannot read the registry file %s: %s; registry changes will "
                     "not be saved\n",
                     path.c_str(), std::strerror(errno));
        return false;
    }
    if (text.empty()) return true;
    std::string error;
    if (ParseHive(text, root, error)) return true;
    // A failed parse may have filled part of the tree, so it is emptied before the registry starts
    // afresh.
    root.values.clear();
    root.subkeys.clear();
    const std::string aside = SetAside(path);
    if (!aside.empty()) {
        std::fprintf(stderr,
                     "narrix layer: the registry file %s is damaged (%s); it was kept as %s and "
                     "the registry starts empty\n",
                     path.c_str(), error.c_str(), aside.c_str());
        return true;
    }
    std::fprintf(stderr,
                 "narrix layer: the registry file %s is damaged (%s) and cannot be set aside "
                 "(%s); the registry starts empty and changes will not be saved\n",
                 path.c_str(), error.c_str(), std::strerror(errno));
    // The damaged file is still in place, and saving would replace the only copy of its data.
    return false;
}

// Writes a new file beside the old one and renames it over the path. Being in the same folder, the
// rename is atomic, so readers find either the old hive or the whole new one.
bool SaveHiveFile(const std::string& path, const HiveKey& root, std::string& error) {
    const std::string folder = Folder(path);
    if (!MakeFolders(folder)) {
        error = "cannot make the folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    // The process id keeps two processes that save at once from writing into the same temporary
    // file.
    const std::string fresh = path + ".new." + std::to_string(getpid());
    const int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot create " + fresh + ": " + std::strerror(errno);
        return false;
    }
    // The data is synced before the rename; otherwise a crash could leave the final name on
    // incomplete contents.
    const bool written = WriteWhole(fd, FormatHive(root)) && fsync(fd) == 0;
    // Saved because close may overwrite it; the message uses errno from close only when writing
    // and syncing succeeded.
    const int write_errno = errno;
    if (close(fd) != 0 || !written) {
        error = "cannot write " + fresh + ": " + std::strerror(written ? errno : write_errno);
        unlink(fresh.c_str());
        return false;
    }
    if (rename(fresh.c_str(), path.c_str()) != 0) {
        error = "cannot rename " + fresh + " to " + path + ": " + std::strerror(errno);
        unlink(fresh.c_str());
        return false;
    }
    // The rename itself must reach the disk too.
    const int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // By now the new hive is in place, so failing to open or sync the folder does not make the
    // save fail.
    if (folder_fd >= 0) {
        fsync(folder_fd);
        close(folder_fd);
    }
    return true;
}

}  // namespace NarrixLayer
