#include "platform/HelperProcess.h"

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace HelperProcess {

void dieWithThisProcess(QProcess &process, int orphanExit)
{
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent, orphanExit] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have gone between the fork and the line above.
        if (::getppid() != parent)
            ::_exit(orphanExit);
    });
}

} // namespace HelperProcess
