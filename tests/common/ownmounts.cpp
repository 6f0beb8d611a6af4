// Runs a program in a mount namespace of its own that holds no card but the ones it is given. A new
// namespace starts with a copy of every mount there is, other tests' cards among them, and where the
// system does not share its mounts those copies stay for the namespace's life: a card copied so is not
// free after its eject.
//   px_ownmounts [--hold PATH]... [--keep PATH]... -- PROGRAM [ARGUMENTS...]
// Every other mount here is made a slave first: what is mounted or taken away outside reaches the
// namespace where the system shares it, and nothing done inside goes out. A kept mount, and all below
// it, stays as the system has it: where the system shares it, taking away a mount below it here takes
// it away outside too (a tool run in the namespace ejects the system's card). A held mount is made
// private: its copy stays when it goes outside. Then every mount of a FUSE file system, a loop device
// or a removable disk goes, but the ones at, above or below a kept path and at or above a held one.
// Exits 125 when the namespace cannot be made so.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sched.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace {

struct Mount {
    int id = 0, parent = 0;
    std::string device; // "major:minor"
    std::string point, type;
    bool shared = false;
};

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "px_ownmounts: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(125);
}

// The kernel writes a blank, a tab, a line break and a backslash in a mount point as \ooo.
std::string unescaped(const std::string &field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const std::string digits = field.substr(i + 1, 3);
        if (field[i] == '\\' && digits.size() == 3 &&
            digits.find_first_not_of("01234567") == std::string::npos) {
            out += char(std::stoi(digits, nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::vector<Mount> mounts()
{
    std::vector<Mount> table;
    std::ifstream in("/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        Mount m;
        std::string root, point, options, field;
        fields >> m.id >> m.parent >> m.device >> root >> point >> options;
        while (fields >> field && field != "-")
            m.shared = m.shared || field.rfind("shared:", 0) == 0;
        fields >> m.type;
        m.point = unescaped(point);
        table.push_back(m);
    }
    if (table.empty())
        fail("no mount table");
    return table;
}

std::string firstLine(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// A file system that may be someone's card: FUSE, or on a loop device, a removable disk or an SD card.
bool mayBeACard(const Mount &m)
{
    if (m.type == "fuse" || m.type == "fuseblk" || m.type.rfind("fuse.", 0) == 0)
        return true;
    if (m.device.rfind("0:", 0) == 0)
        return false;
    const std::string sys = "/sys/dev/block/" + m.device;
    char target[PATH_MAX];
    if (!::realpath(sys.c_str(), target))
        return false;
    const std::string path(target);
    const std::string name = path.substr(path.rfind('/') + 1);
    if (name.rfind("loop", 0) == 0 || name.rfind("mmcblk", 0) == 0)
        return true;
    // A partition says it through its disk.
    return firstLine(sys + "/removable") == "1" || firstLine(sys + "/../removable") == "1";
}

// The mount point is the path, or a folder above it.
bool atOrAbove(const std::string &point, const std::string &path)
{
    return point == "/" || point == path || path.rfind(point + "/", 0) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> held, kept;
    int at = 1;
    for (; at + 1 < argc && std::strcmp(argv[at], "--") != 0; at += 2) {
        if (std::strcmp(argv[at], "--hold") == 0)
            held.emplace_back(argv[at + 1]);
        else if (std::strcmp(argv[at], "--keep") == 0)
            kept.emplace_back(argv[at + 1]);
        else
            break;
    }
    if (at + 1 >= argc || std::strcmp(argv[at], "--") != 0) {
        std::fputs("usage: px_ownmounts [--hold PATH]... [--keep PATH]... -- PROGRAM [ARGUMENTS...]\n",
                   stderr);
        return 125;
    }
    if (::unshare(CLONE_NEWNS) != 0)
        fail("unshare");

    // Slaves of the system's mounts before anything goes here: taking away a mount that is still
    // shared would take it away outside too. The mounts above a kept or held path are made so one by
    // one, the kept ones and all below them left; every other mount with all below it. Where / is no mount
    // point (a chroot), a mount whose parent lies outside heads its own part.
    std::vector<std::string> wanted = held;
    wanted.insert(wanted.end(), kept.begin(), kept.end());
    const auto isKept = [&kept](const Mount &m) {
        for (const std::string &path : kept)
            if (atOrAbove(path, m.point) && path != "/")
                return true;
        return false;
    };
    std::vector<Mount> table = mounts();
    std::set<int> ids, chain;
    for (const Mount &m : table) {
        ids.insert(m.id);
        for (const std::string &path : wanted)
            if (atOrAbove(m.point, path))
                chain.insert(m.id);
    }
    for (const Mount &m : table) {
        unsigned long flags = 0;
        if (isKept(m))
            continue;
        if (chain.count(m.id))
            flags = MS_SLAVE;
        else if (!ids.count(m.parent) || chain.count(m.parent))
            flags = MS_REC | MS_SLAVE;
        if (flags && ::mount(nullptr, m.point.c_str(), nullptr, flags, nullptr) != 0)
            fail("making " + m.point + " a slave");
    }
    for (const std::string &path : held)
        if (::mount(nullptr, path.c_str(), nullptr, MS_PRIVATE, nullptr) != 0)
            fail("holding " + path);
    table = mounts();
    for (const Mount &m : table)
        if (m.shared && !isKept(m)) {
            errno = EINVAL;
            fail(m.point + " is still shared");
        }

    std::set<int> gone;
    for (const Mount &m : table) {
        // Below a mount that went: gone with it, and its path is not walked.
        if (gone.count(m.parent)) {
            gone.insert(m.id);
            continue;
        }
        bool wantedHere = false;
        for (const std::string &path : wanted)
            wantedHere = wantedHere || atOrAbove(m.point, path);
        if (wantedHere || isKept(m) || !mayBeACard(m))
            continue;
        if (::umount2(m.point.c_str(), MNT_DETACH | UMOUNT_NOFOLLOW) != 0 && errno != EINVAL &&
            errno != ENOENT)
            fail("taking away " + m.point);
        gone.insert(m.id);
    }

    ::execvp(argv[at + 1], argv + at + 1);
    fail(std::string("starting ") + argv[at + 1]);
}
