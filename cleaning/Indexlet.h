#pragma once

#include "cleaning/RunletWorker.h"

// Switches Spotlight indexing off for the volume being cleaned and erases its index.
class Indexlet final : public RunletWorker, public WorkerInstance<Indexlet> {
    friend class WorkerInstance<Indexlet>;
    Indexlet();

protected:
    void prepareCommand() override;
};
