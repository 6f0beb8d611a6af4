#include "common/TestEnvironment.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;

namespace {

const char RootVariable[] = "PX_TEST_ROOT";
const char PrivateBusVariable[] = "PX_PRIVATE_BUS";
// Names of variables that a test's own registration sets on purpose (its language, the X server it
// was started on), which the surroundings below must not take from it.
const char KeepVariable[] = "PX_TEST_KEEP";

// A root is named for the process that made it: px-test-<process ID>-<six random characters>.
const char RootPrefix[] = "px-test-";

// A case of this process could not run (cannotRun).
bool g_couldNotRun = false;

// Set in the process that made the root, which removes it at exit.
std::string g_root;
pid_t g_owner = 0;

// What a desktop session brings that changes how a test behaves: its display, theme, scaling and
// input method, its buses and sound server, its own choice of browser, and our own overrides.
const char *const DesktopVariables[] = {"DISPLAY",
                                        "WAYLAND_DISPLAY",
                                        "XAUTHORITY",
                                        "SESSION_MANAGER",
                                        "DESKTOP_SESSION",
                                        "BROWSER",
                                        "XMODIFIERS",
                                        "QT_QPA_PLATFORMTHEME",
                                        "QT_STYLE_OVERRIDE",
                                        "QT_SCALE_FACTOR",
                                        "QT_SCREEN_SCALE_FACTORS",
                                        "QT_AUTO_SCREEN_SCALE_FACTOR",
                                        "QT_ENABLE_HIGHDPI_SCALING",
                                        "QT_SCALE_FACTOR_ROUNDING_POLICY",
                                        "QT_USE_PHYSICAL_DPI",
                                        "QT_FONT_DPI",
                                        "QT_IM_MODULE",
                                        "QT_ACCESSIBILITY",
                                        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON",
                                        "PURVANEX_LANGUAGE",
                                        "PURVANEX_CONFIG_DIR",
                                        "PURVANEX_UPDATE_URL",
                                        "PURVANEX_PROC_ROOT",
                                        "PURVANEX_SYS_ROOT",
                                        "PURVANEX_UDEV_ROOT",
                                        "PURVANEX_OS_RELEASE"};
const char *const DesktopPrefixes[] = {"XDG_",   "DBUS_", "LC_",  "PULSE_",      "PIPEWIRE_", "KDE_",
                                       "GNOME_", "GTK_",  "GDK_", "QT_WAYLAND_", "QT_XCB_"};

void fail(const char *what)
{
    std::perror(what);
    std::_Exit(127);
}

void makeDir(const std::string &path, mode_t mode = 0755)
{
    if (::mkdir(path.c_str(), mode) != 0)
        fail(path.c_str());
}

void writeFile(const std::string &path, const std::string &text, mode_t mode = 0644)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != ssize_t(text.size()) || ::close(fd) != 0)
        fail(path.c_str());
}

void set(const char *name, const std::string &value)
{
    ::setenv(name, value.c_str(), 1);
}

void forgetDesktop()
{
    std::vector<std::string> names;
    for (char **e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        for (const char *prefix : DesktopPrefixes)
            if (name.rfind(prefix, 0) == 0)
                names.push_back(name);
    }
    for (const char *name : DesktopVariables)
        names.emplace_back(name);
    for (const std::string &name : names)
        ::unsetenv(name.c_str());
}

int removeEntry(const char *path, const struct stat *, int, struct FTW *)
{
    ::remove(path);
    return 0;
}

void removeTree(const std::string &path)
{
    // Never into a mount a failed test left behind, nor along a symbolic link.
    ::nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}

void removeRoot()
{
    if (g_owner == ::getpid() && !g_root.empty())
        removeTree(g_root);
}

// The process that made a root, from the root's name; 0 for any other name (the roots of older
// builds, named without it, say nothing of their owner).
pid_t ownerOf(const std::string &name)
{
    const std::size_t prefix = sizeof RootPrefix - 1;
    if (name.compare(0, prefix, RootPrefix) != 0)
        return 0;
    const std::size_t dash = name.find('-', prefix);
    if (dash == prefix || dash == std::string::npos || name.find_first_not_of("0123456789", prefix) != dash ||
        dash - prefix > 9)
        return 0;
    return pid_t(std::stol(name.substr(prefix, dash - prefix)));
}

// A test killed by a timeout or ended by a crash leaves its root behind: the next test to start removes
// those whose owner has ended. A root whose owner runs is never touched: its process ID still names a
// process, or (where process IDs are of another namespace, or just made) its lock is held.
void removeEndedRoots(const std::string &tmp)
{
    DIR *dir = ::opendir(tmp.c_str());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const pid_t owner = ownerOf(entry->d_name);
        if (owner <= 0 || owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH)
            continue;
        const std::string path = tmp + '/' + entry->d_name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        const int lock = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (lock < 0)
            continue;
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0)
            removeTree(path);
        ::close(lock);
    }
    ::closedir(dir);
}

void prepare()
{
    // A process a test started lives in the surroundings its parent made.
    if (const char *inherited = std::getenv(RootVariable); inherited && ::access(inherited, F_OK) == 0)
        return;

    const char *tmpdir = std::getenv("TMPDIR");
    const std::string tmp = tmpdir && *tmpdir ? tmpdir : "/tmp";
    removeEndedRoots(tmp);
    std::string root = tmp + '/' + RootPrefix + std::to_string(::getpid()) + "-XXXXXX";
    if (!::mkdtemp(root.data()))
        fail("mkdtemp");
    g_root = root;
    g_owner = ::getpid();
    std::atexit(removeRoot);
    // Held until this process ends, however it ends; the processes it starts do not inherit it.
    const int lock = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock < 0 || ::flock(lock, LOCK_SH) != 0)
        fail(root.c_str());

    std::vector<std::pair<std::string, std::string>> kept;
    if (const char *keep = std::getenv(KeepVariable)) {
        std::string names(keep);
        for (size_t start = 0; start <= names.size();) {
            const size_t end = std::min(names.find(',', start), names.size());
            const std::string name = names.substr(start, end - start);
            if (const char *value = name.empty() ? nullptr : std::getenv(name.c_str()))
                kept.emplace_back(name, value);
            start = end + 1;
        }
    }

    forgetDesktop();
    set(RootVariable, root);
    // This build's bundle and sources, never an installed one.
    set("PURVANEX_CONTENTS", PX_TEST_CONTENTS);
    set("PURVANEX_SOURCE_DIR", PX_TEST_SOURCE_DIR);

    // English texts; formats and collation of the C locale, which every system has, so they are the
    // same everywhere.
    set("LANGUAGE", "en");
    set("LANG", "C.UTF-8");
    set("LC_ALL", "C.UTF-8");
    set("TZ", "UTC");

    const std::string home = root + "/home";
    for (const char *dir :
         {"/home", "/home/.config", "/home/.local", "/home/.local/share", "/home/.local/state",
          "/home/.cache", "/etc", "/etc/xdg", "/usr", "/usr/share", "/tmp", "/bin", "/bus", "/bus/services"})
        makeDir(root + dir);
    makeDir(root + "/run", 0700);
    set("HOME", home);
    set("XDG_CONFIG_HOME", home + "/.config");
    set("XDG_DATA_HOME", home + "/.local/share");
    set("XDG_STATE_HOME", home + "/.local/state");
    set("XDG_CACHE_HOME", home + "/.cache");
    set("XDG_CONFIG_DIRS", root + "/etc/xdg");
    set("XDG_DATA_DIRS", root + "/usr/share");
    set("XDG_RUNTIME_DIR", root + "/run");
    set("TMPDIR", root + "/tmp");

    // No bus until a test makes its own, no sound server, no screen but Qt's offscreen one.
    set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root + "/no-session-bus");
    set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + root + "/no-system-bus");
    set("PULSE_SERVER", "unix:" + root + "/no-sound-server");
    set("QT_QPA_PLATFORM", "offscreen");

    // An address a test failed to catch reaches no browser or mail program.
    writeFile(root + "/bin/xdg-open", "#!/bin/sh\necho \"xdg-open: a test opens nothing: $*\" >&2\nexit 3\n",
              0755);
    const char *path = std::getenv("PATH");
    set("PATH", root + "/bin" + (path && *path ? std::string(":") + path : std::string()));

    for (const auto &[name, value] : kept)
        set(name.c_str(), value);
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(prepare)

namespace TestEnvironment {

QString root()
{
    return QFile::decodeName(qgetenv(RootVariable));
}

QString privateBusServices()
{
    return root() + QStringLiteral("/bus/services");
}

void runOnPrivateBus(int argc, char **argv)
{
    if (std::getenv(PrivateBusVariable))
        return;
    const std::string bus = qgetenv(RootVariable).toStdString() + "/bus";
    const std::string config = bus + "/session.conf";
    // Only the test's own service folder: none of the session's usual ones, where a desktop keeps
    // the services it has installed.
    std::string text = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir=@BUS@</listen>
  <auth>EXTERNAL</auth>
  <servicedir>@BUS@/services</servicedir>
  <!-- As a desktop's session bus: a service gets longer to start than any program waits for it. -->
  <limit name="service_start_timeout">120000</limit>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
    for (std::size_t at; (at = text.find("@BUS@")) != std::string::npos;)
        text.replace(at, 5, bus);
    writeFile(config, text);
    set(PrivateBusVariable, "1");

    std::vector<char *> args;
    const std::string configArgument = "--config-file=" + config;
    args.push_back(const_cast<char *>("dbus-run-session"));
    args.push_back(const_cast<char *>(configArgument.c_str()));
    args.push_back(const_cast<char *>("--"));
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);

    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        fail("fork");
    if (child == 0) {
        ::execvp(args[0], args.data());
        fail("dbus-run-session");
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            fail("waitpid");
    // The exit status of the test itself; the root goes with this process.
    std::exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

QString systemProgram(const QString &name)
{
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(
            name, {QStringLiteral("/usr/local/sbin"), QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return found.isEmpty() ? name : found;
}

void cannotRun(const QString &why, const char *file, int line)
{
    if (qEnvironmentVariable("CI") == QLatin1String("true")) {
        QTest::qFail(qPrintable(QStringLiteral("CI must have it: ") + why), file, line);
        return;
    }
    g_couldNotRun = true;
    QTest::qSkip(qPrintable(QStringLiteral("cannot run here: ") + why), file, line);
}

int exitStatus(int failures)
{
    if (failures == 0)
        return g_couldNotRun ? CannotRunExit : 0;
    // As many failures as that exit's number are failures still.
    return failures == CannotRunExit ? CannotRunExit + 1 : failures;
}

} // namespace TestEnvironment
