#pragma once

class QProcess;

namespace HelperProcess {
// The helper that process starts never outlives this process, however this process ends; one whose
// parent is gone before it runs exits at once with orphanExit. Call before starting it.
void dieWithThisProcess(QProcess &process, int orphanExit);
} // namespace HelperProcess
