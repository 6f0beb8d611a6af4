// Stand-in for the macOS tool that folds AppleDouble "._" files back into their native files.
// Linux keeps what it can (extended attributes, where the file system has them); a "._" file that is
// not AppleDouble is user data and stays. The walk never follows a symbolic link nor leaves the file system.
#include "platform/AppleDouble.h"
#include "platform/FileTree.h"

#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

void usage()
{
    std::fputs("Usage: dot_clean [-fmnv] DIR ...\n"
               "  -f  do not descend into subfolders\n"
               "  -m  always delete the ._ files\n"
               "  -n  delete a ._ file when its native file does not exist\n"
               "  -v  print a line per file\n",
               stderr);
}

bool readFile(const std::string &path, QByteArray &bytes)
{
    QFile f(QFile::decodeName(path.c_str()));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // A companion file is small; anything huge is not one of ours to parse.
    if (f.size() > 64 * 1024 * 1024)
        return false;
    bytes = f.readAll();
    return true;
}

bool isAppleDoubleFile(const std::string &path)
{
    QByteArray bytes;
    return readFile(path, bytes) && AppleDouble::parse(bytes).has_value();
}

// Puts the companion's data on the native file as extended attributes. False when something the file
// system could have kept was lost; a file system without extended attributes keeps nothing and that is fine.
bool keepAttributes(const std::string &companion, const std::string &native)
{
    QByteArray bytes;
    if (!readFile(companion, bytes))
        return false;
    const auto ad = AppleDouble::parse(bytes);
    if (!ad)
        return false;
    QList<QPair<QByteArray, QByteArray>> attrs = ad->attributes;
    if (!ad->finderInfo.isEmpty() && ad->finderInfo.count('\0') != ad->finderInfo.size())
        attrs.append({"com.apple.FinderInfo", ad->finderInfo});
    if (!ad->resourceFork.isEmpty())
        attrs.append({"com.apple.ResourceFork", ad->resourceFork});
    for (const auto &[name, value] : attrs) {
        const QByteArray key = "user." + name;
        if (::lsetxattr(native.c_str(), key.constData(), value.constData(), size_t(value.size()), 0) != 0) {
            if (errno == ENOTSUP || errno == ENOSYS)
                return true;
            return false;
        }
    }
    return true;
}

void removeCompanion(const std::string &path, const Options &o, const char *how)
{
    if (::unlink(path.c_str()) != 0) {
        std::fprintf(stderr, "dot_clean: cannot delete %s: %s\n", path.c_str(), std::strerror(errno));
        ++failures;
        return;
    }
    if (o.verbose)
        std::printf("%s %s\n", how, path.c_str());
}

void cleanFolder(const std::string &folder, dev_t device, const Options &o)
{
    std::vector<std::string> names;
    if (!FileTree::entryNames(folder, names)) {
        std::fprintf(stderr, "dot_clean: cannot read %s: %s\n", folder.c_str(), std::strerror(errno));
        ++failures;
        return;
    }

    std::vector<std::string> subfolders;
    for (const std::string &n : names) {
        const std::string path = folder + "/" + n;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (st.st_dev == device)
                subfolders.push_back(path);
            continue;
        }
        if (!S_ISREG(st.st_mode) || n.size() <= 2 || n.compare(0, 2, "._") != 0 || !isAppleDoubleFile(path))
            continue;
        const std::string native = folder + "/" + n.substr(2);
        struct stat nst {};
        if (::lstat(native.c_str(), &nst) == 0) {
            const bool kept = S_ISLNK(nst.st_mode) || keepAttributes(path, native);
            if (kept || o.alwaysDelete)
                removeCompanion(path, o, kept ? "Merged" : "Deleted");
            else if (o.verbose)
                std::printf("Kept %s\n", path.c_str());
        } else if (o.alwaysDelete || o.deleteOrphans) {
            removeCompanion(path, o, "Deleted");
        } else if (o.verbose) {
            std::printf("Kept %s (no native file)\n", path.c_str());
        }
    }
    if (!o.flat)
        for (const std::string &sub : subfolders)
            cleanFolder(sub, device, o);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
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
        if (::lstat(f.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            std::fprintf(stderr, "dot_clean: %s is not a folder\n", f.c_str());
            ++failures;
            continue;
        }
        cleanFolder(f, st.st_dev, o);
    }
    std::fflush(stdout);
    return failures ? 1 : 0;
}
