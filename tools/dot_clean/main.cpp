// Stand-in for the macOS tool that folds AppleDouble "._" files back into their native files.
// Linux keeps what it can (extended attributes, where the file system has them); a "._" file that is
// not AppleDouble is user data and stays. The walk never follows a symbolic link nor leaves its own mount:
// a folder where anything is mounted (a bind mount of the same file system too) is never entered, and
// attributes go only onto a native file of that mount.
//
// A cleaning runs this once per worker process, so it walks like find does: entry types come from the
// folder listing (a stat only where the file system leaves the type unknown), a folder is opened once
// and its descriptor serves the mount test and every call inside it, a "._" file is read once, and no
// Qt library is loaded.
#include "platform/AppleDouble.h"
#include "volumes/MountOf.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

struct Options {
    bool flat = false;          // -f: this folder only
    bool alwaysDelete = false;  // -m
    bool deleteOrphans = false; // -n
    bool verbose = false;       // -v
};

int failures = 0;

// A companion is small; anything bigger is not one of ours to parse.
constexpr off_t MaxCompanionSize = 64 * 1024 * 1024;

void usage()
{
    std::fputs("Usage: dot_clean [-fmnv] DIR ...\n"
               "  -f  do not descend into subfolders\n"
               "  -m  always delete the ._ files\n"
               "  -n  delete a ._ file when its native file does not exist\n"
               "  -v  print a line per file\n",
               stderr);
}

struct Entry {
    std::string name;
    unsigned char type = DT_UNKNOWN;
    bool removed = false; // deleted by this run
};

// The folder's entries sorted by name, typed by the listing; an unknown type is asked for with one stat.
bool readEntries(int dirFd, std::vector<Entry> &entries)
{
    alignas(dirent64) char buffer[32768];
    for (;;) {
        const ssize_t n = ::getdents64(dirFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto *e = reinterpret_cast<const dirent64 *>(buffer + at);
            at += e->d_reclen;
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                entries.push_back({e->d_name, e->d_type});
        }
    }
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
    for (Entry &e : entries) {
        if (e.type != DT_UNKNOWN)
            continue;
        struct stat st {};
        if (::fstatat(dirFd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            e.type = static_cast<unsigned char>(IFTODT(st.st_mode));
        else
            e.removed = true; // gone since the listing
    }
    return true;
}

const Entry *findEntry(const std::vector<Entry> &entries, const std::string &name)
{
    const auto it = std::lower_bound(entries.begin(), entries.end(), name,
                                     [](const Entry &e, const std::string &n) { return e.name < n; });
    return it != entries.end() && it->name == name && !it->removed ? &*it : nullptr;
}

// True when fd is seen through the walk's own mount.
bool onWalkMount(int fd, const MountOf &walk)
{
    MountOf m;
    return m.read(fd, "") && m.sameMount(walk);
}

// The whole file through one descriptor; false when it is no regular file of the walk's mount (a mount
// over a file included) or too big to be a companion.
bool readCompanion(int dirFd, const std::string &name, const MountOf &walk, std::string &bytes)
{
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= MaxCompanionSize &&
              onWalkMount(fd, walk);
    if (ok) {
        // One byte more than the size, so a file that grew meanwhile is still read whole.
        bytes.resize(std::size_t(st.st_size) + 1);
        std::size_t have = 0;
        for (;;) {
            if (have == bytes.size()) {
                if (bytes.size() > std::size_t(MaxCompanionSize)) {
                    ok = false;
                    break;
                }
                bytes.resize(bytes.size() * 2);
            }
            const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            have += std::size_t(n);
        }
        bytes.resize(have);
    }
    ::close(fd);
    return ok;
}

// Set once the walk's file system has answered that it keeps no extended attributes: the walk never
// leaves it, so no later file needs the lookup and the call that would only be refused again.
bool noAttributes = false;

// The native file or folder, opened without following a link, when it lies on the walk's own mount;
// -1 for anything else (a link, a device, a file or folder mounted there from elsewhere).
int openOwnNative(int dirFd, const std::string &name, const MountOf &walk)
{
    MountOf m;
    if (!m.read(dirFd, name.c_str()) || !(S_ISREG(m.mode) || S_ISDIR(m.mode)) || !m.sameMount(walk))
        return -1;
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Checked again on what was opened: a mount may have come in between.
    if (!m.read(fd, "") || !(S_ISREG(m.mode) || S_ISDIR(m.mode)) || !m.sameMount(walk)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Puts the companion's data on the native file (open as fd) as extended attributes. False when something
// the file system could have kept was lost; a file system without extended attributes keeps nothing and
// that is fine.
bool keepAttributes(const AppleDouble &ad, int native)
{
    std::vector<std::pair<std::string, std::string>> attrs = ad.attributes;
    if (!ad.finderInfo.empty() && ad.finderInfo.find_first_not_of('\0') != std::string::npos)
        attrs.emplace_back("com.apple.FinderInfo", ad.finderInfo);
    if (!ad.resourceFork.empty())
        attrs.emplace_back("com.apple.ResourceFork", ad.resourceFork);
    for (const auto &[name, value] : attrs) {
        if (noAttributes)
            return true;
        const std::string key = "user." + name;
        if (::fsetxattr(native, key.c_str(), value.data(), value.size(), 0) != 0) {
            noAttributes = errno == ENOTSUP || errno == ENOSYS;
            return noAttributes;
        }
    }
    return true;
}

bool removeCompanion(int dirFd, const std::string &path, Entry &e, const Options &o, const char *how)
{
    if (::unlinkat(dirFd, e.name.c_str(), 0) != 0) {
        std::fprintf(stderr, "dot_clean: cannot delete %s: %s\n", path.c_str(), std::strerror(errno));
        ++failures;
        return false;
    }
    e.removed = true;
    if (o.verbose)
        std::printf("%s %s\n", how, path.c_str());
    return true;
}

void cleanCompanion(int dirFd, const std::string &folder, std::vector<Entry> &entries, Entry &e,
                    const MountOf &walk, const Options &o)
{
    std::string bytes;
    if (!readCompanion(dirFd, e.name, walk, bytes))
        return;
    const auto ad = AppleDouble::parse(bytes);
    if (!ad)
        return; // user data named like a companion
    const std::string path = folder + "/" + e.name;
    const std::string nativeName = e.name.substr(2);
    if (findEntry(entries, nativeName)) {
        // Only a native file of the walk's own mount takes the attributes; for anything else (a link, a
        // file mounted there) the companion goes without merging, as on a file system without attributes.
        bool kept = true; // a file system without attributes keeps nothing: nothing to open
        if (!noAttributes) {
            const int native = openOwnNative(dirFd, nativeName, walk);
            if (native < 0) {
                removeCompanion(dirFd, path, e, o, "Deleted");
                return;
            }
            kept = keepAttributes(*ad, native);
            ::close(native);
        }
        if (kept || o.alwaysDelete)
            removeCompanion(dirFd, path, e, o, kept ? "Merged" : "Deleted");
        else if (o.verbose)
            std::printf("Kept %s\n", path.c_str());
    } else if (o.alwaysDelete || o.deleteOrphans) {
        removeCompanion(dirFd, path, e, o, "Deleted");
    } else if (o.verbose) {
        std::printf("Kept %s (no native file)\n", path.c_str());
    }
}

// Takes over dirFd and closes it.
void cleanFolder(int dirFd, const std::string &folder, const MountOf &walk, const Options &o)
{
    std::vector<Entry> entries;
    if (!readEntries(dirFd, entries)) {
        std::fprintf(stderr, "dot_clean: cannot read %s: %s\n", folder.c_str(), std::strerror(errno));
        ++failures;
        ::close(dirFd);
        return;
    }

    for (Entry &e : entries)
        if (e.type == DT_REG && e.name.size() > 2 && e.name.compare(0, 2, "._") == 0)
            cleanCompanion(dirFd, folder, entries, e, walk, o);

    if (!o.flat) {
        for (const Entry &e : entries) {
            if (e.type != DT_DIR)
                continue;
            const std::string path = folder + "/" + e.name;
            const int fd = ::openat(dirFd, e.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                // Gone or turned into a link meanwhile: nothing to walk.
                if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) {
                    std::fprintf(stderr, "dot_clean: cannot read %s: %s\n", path.c_str(),
                                 std::strerror(errno));
                    ++failures;
                }
                continue;
            }
            // A mount point inside the tree, whatever is mounted there, is never entered.
            if (!onWalkMount(fd, walk)) {
                ::close(fd);
                continue;
            }
            cleanFolder(fd, path, walk, o);
        }
    }
    ::close(dirFd);
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    std::vector<std::string> folders;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (!optionsDone && a == "--") {
            optionsDone = true;
        } else if (!optionsDone && a.size() > 1 && a[0] == '-') {
            for (size_t k = 1; k < a.size(); ++k) {
                switch (a[k]) {
                case 'f':
                    o.flat = true;
                    break;
                case 'm':
                    o.alwaysDelete = true;
                    break;
                case 'n':
                    o.deleteOrphans = true;
                    break;
                case 'v':
                    o.verbose = true;
                    break;
                default:
                    std::fprintf(stderr, "dot_clean: unknown option -%c\n", a[k]);
                    usage();
                    return 2;
                }
            }
        } else {
            folders.push_back(a);
        }
    }
    if (folders.empty()) {
        usage();
        return 2;
    }
    for (const std::string &f : folders) {
        struct stat st {};
        int fd = -1;
        MountOf walk;
        // A link given as the folder is not followed either.
        if (::lstat(f.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            fd = ::open(f.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 || !walk.read(fd, "")) {
            std::fprintf(stderr, "dot_clean: %s is not a folder\n", f.c_str());
            ++failures;
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        noAttributes = false; // each folder given may lie on another file system
        cleanFolder(fd, f, walk, o);
    }
    std::fflush(stdout);
    return failures ? 1 : 0;
}
