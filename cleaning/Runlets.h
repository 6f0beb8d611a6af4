/*
 * Defines six worker classes, Runlet1 to Runlet6, each final and derived from RunletWorker and
 * from WorkerInstance of itself. Each class hands its own name, the matching
 * Module1::RunletkIsDone and a done message to RunletWorker. The constructor is private, and
 * WorkerInstance, as a friend, is the only one that can build them.
 */
#pragma once

#include "cleaning/RunletWorker.h"
#include "core/Module1.h"

// The six shell-job workers of a cleaning; the caller sets RunletCMD before Start.
#define PX_RUNLET(k)                                                                                         \
    class Runlet##k final : public RunletWorker, public WorkerInstance<Runlet##k> {                          \
        friend class WorkerInstance<Runlet##k>;                                                              \
        Runlet##k()                                                                                          \
            : RunletWorker(QStringLiteral("Runlet" #k), Module1::Runlet##k##IsDone,                          \
                           QStringLiteral("Worker " #k " is done"))                                          \
        {}                                                                                                   \
    };

// Each expansion declares one class; the macro is undefined after the sixth so its name does not
// reach the files that include this one.
PX_RUNLET(1)
PX_RUNLET(2)
PX_RUNLET(3)
PX_RUNLET(4)
PX_RUNLET(5)
PX_RUNLET(6)

#undef PX_RUNLET
