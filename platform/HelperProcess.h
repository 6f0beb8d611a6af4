#pragma once

class QProcess;

namespace HelperProcess {
// The helper that process starts never outlives this process, however this process ends; one whose
// parent is gone before it runs exits at once with orphanExit. Call before starting it.
void dieWithThisProcess(QProcess &process, int orphanExit);

// Lets go of a helper started without a parent, in whatever state it is: one still running is killed.
// It is freed once its end has been reported, or with the application object, should the event loop
// be gone before that (a quit while the helper works).
void release(QProcess *process);
} // namespace HelperProcess
