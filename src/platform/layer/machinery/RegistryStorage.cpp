// Where the hive's file is, and reading and replacing it safely: the file is only ever read if
// it is a regular file (a FIFO or a device is never opened to wait on), a symbolic link is
// followed to the file it names, which is the one replaced, and a read-only file is left as it
// is. A save writes PATH.new.PID and renames it over the file, so a save cut short at any point
// leaves the old file or the new one; what a save of a process that is gone left behind is
// removed at the next load or save. Saves of several processes take turns by a lock on the
// file, and each merges what the others saved before it writes.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "../advapi32/Advapi32.h"
#include "RegistryFile.h"

namespace {

std::string Getenv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string Folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file the path leads to through symbolic links: the path itself when it is no link, and
// where the file would be for a link to a missing one. A loop of links is left to fail later.
std::string FollowLinks(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
        char target[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return path;
        const std::string_view named(target, static_cast<std::size_t>(length));
        path = named[0] == '/' ? std::string(named) : Folder(path) + "/" + std::string(named);
    }
    return path;
}

// Whether the file is not to be written: no one may write it, or this process may not (the
// superuser may write any file, but leaves alone one that is marked read-only).
bool IsReadOnly(const std::string& path, const struct stat& status) {
    if ((status.st_mode & 0222) == 0) return true;
    return access(path.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS);
}

// Removes PATH.new.PID for every PID that no longer runs (this process's own too: its saves
// never leave one).
void RemoveStaleTemporaries(const std::string& path) {
    DIR* folder = opendir(Folder(path).c_str());
    if (folder == nullptr) return;
    const std::string prefix = BaseName(path) + ".new.";
    while (const dirent* entry = readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix) || name.size() == prefix.size()) continue;
        const std::string_view digits = name.substr(prefix.size());
        pid_t pid = 0;
        const auto [end, status] =
            std::from_chars(digits.data(), digits.data() + digits.size(), pid);
        if (status != std::errc() || end != digits.data() + digits.size() || pid <= 0) continue;
        if (pid == getpid() || (kill(pid, 0) != 0 && errno == ESRCH)) {
            unlinkat(dirfd(folder), entry->d_name, 0);
        }
    }
    closedir(folder);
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
    if (parent != folder && !MakeFolders(parent)) return false;
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

enum class Reading { Read, Missing, Failed };

// Reads a regular file whole; why says what went wrong when it fails. Anything else is refused
// before it is opened, and opening never waits, should a FIFO take the file's place meanwhile.
Reading ReadRegularFile(const std::string& path, std::string& text, std::string& why) {
    const auto failed = [&](int error) {
        if (error == ENOENT) return Reading::Missing;
        why = std::strerror(error);
        return Reading::Failed;
    };
    const auto not_regular = [&] {
        why = "it is not a regular file";
        return Reading::Failed;
    };
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return failed(errno);
    if (!S_ISREG(status.st_mode)) return not_regular();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return failed(errno);
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return not_regular();
    }
    text.clear();
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            close(fd);
            return failed(error);
        }
        if (got == 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    close(fd);
    return Reading::Read;
}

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
        if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            return aside;
        }
        if (errno != EEXIST) return "";
    }
    errno = EEXIST;
    return "";
}

// Opens the file for a save and locks it against the saves of other processes: the descriptor,
// or -1 with errno. The file is made (empty: an empty hive) when there is none. A save that
// held the lock meanwhile may have put a new file in its place: the lock is then taken again,
// on the file the path names now.
int LockForSaving(const std::string& file) {
    for (;;) {
        const int fd =
            open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
        if (fd < 0) return -1;
        struct stat locked {};
        if (fstat(fd, &locked) != 0 || !S_ISREG(locked.st_mode)) {
            close(fd);
            errno = EINVAL;
            return -1;
        }
        int done;
        do {
            done = flock(fd, LOCK_EX);
        } while (done != 0 && errno == EINTR);
        if (done != 0) {
            const int cause = errno;
            close(fd);
            errno = cause;
            return -1;
        }
        struct stat named {};
        if (stat(file.c_str(), &named) == 0 && named.st_dev == locked.st_dev &&
            named.st_ino == locked.st_ino) {
            return fd;
        }
        close(fd);
    }
}

}  // namespace

namespace NarrixLayer {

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

bool LoadHiveFile(const std::string& path, HiveKey& root) {
    const std::string file = FollowLinks(path);
    std::string text, why;
    const Reading reading = ReadRegularFile(file, text, why);
    if (reading == Reading::Failed) {
        std::fprintf(stderr,
                     "narrix layer: cannot read the registry file %s: %s; registry changes will "
                     "not be saved\n",
                     path.c_str(), why.c_str());
        return false;
    }
    RemoveStaleTemporaries(file);
    if (reading == Reading::Missing || text.empty()) return true;
    std::string error;
    if (ParseHive(text, root, error)) return true;
    root.values.clear();
    root.subkeys.clear();
    const std::string aside = SetAside(file);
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
    return false;
}

DWORD SaveHiveFile(const std::string& path, HiveKey& root, const std::function<void()>& change,
                   std::string& error) {
    const auto failure = [](int cause) {
        return cause == EACCES || cause == EPERM || cause == EROFS ? ERROR_ACCESS_DENIED
                                                                   : ERROR_REGISTRY_IO_FAILED;
    };
    const std::string file = FollowLinks(path);
    const std::string folder = Folder(file);
    struct stat status {};
    const bool exists = stat(file.c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode)) {
        error = file + " is not a regular file";
        return ERROR_REGISTRY_IO_FAILED;
    }
    if (exists && IsReadOnly(file, status)) {
        error = file + " is read-only";
        return ERROR_ACCESS_DENIED;
    }
    if (!MakeFolders(folder)) {
        const int cause = errno;
        error = "cannot make the folder " + folder + ": " + std::strerror(cause);
        return failure(cause);
    }
    const int lock = LockForSaving(file);
    if (lock < 0) {
        const int cause = errno;
        error = cause == EINVAL ? file + " is not a regular file"
                                : "cannot lock " + file + ": " + std::strerror(cause);
        return failure(cause);
    }
    struct Unlock {
        int fd;
        ~Unlock() { close(fd); }
    } unlock{lock};
    fstat(lock, &status);  // the file keeps its mode
    RemoveStaleTemporaries(file);

    // What other processes saved since this one read or saved the file.
    std::string text, why;
    if (ReadRegularFile(file, text, why) == Reading::Failed) {
        error = "cannot read " + file + ": " + why;
        return ERROR_REGISTRY_IO_FAILED;
    }
    HiveKey saved;
    std::string damage;
    if (text.empty() || ParseHive(text, saved, damage)) {
        MergeHive(saved, root);
    } else {
        const std::string aside = SetAside(file);
        if (aside.empty()) {
            error = "the registry file " + file + " is damaged (" + damage +
                    ") and cannot be set aside: " + std::strerror(errno);
            return ERROR_REGISTRY_IO_FAILED;
        }
        std::fprintf(stderr,
                     "narrix layer: the registry file %s is damaged (%s); it was kept as %s\n",
                     path.c_str(), damage.c_str(), aside.c_str());
    }
    if (change) change();

    const std::string fresh = file + ".new." + std::to_string(getpid());
    const int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int cause = errno;
        error = "cannot create " + fresh + ": " + std::strerror(cause);
        return failure(cause);
    }
    fchmod(fd, status.st_mode & 07777);
    const bool written = WriteWhole(fd, FormatHive(root)) && fsync(fd) == 0;
    const int write_errno = errno;
    if (close(fd) != 0 || !written) {
        const int cause = written ? errno : write_errno;
        error = "cannot write " + fresh + ": " + std::strerror(cause);
        unlink(fresh.c_str());
        return failure(cause);
    }
    if (rename(fresh.c_str(), file.c_str()) != 0) {
        const int cause = errno;
        error = "cannot rename " + fresh + " to " + file + ": " + std::strerror(cause);
        unlink(fresh.c_str());
        return failure(cause);
    }
    // The rename itself must reach the disk too.
    const int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd >= 0) {
        fsync(folder_fd);
        close(folder_fd);
    }
    return ERROR_SUCCESS;
}

}  // namespace NarrixLayer
