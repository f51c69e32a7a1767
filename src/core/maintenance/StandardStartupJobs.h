#pragma once

#include "app/StartupJobs.h"

#include <memory>

// The start-up jobs of the program: restore recovery and work files
// (maintenance/Restore.h, maintenance/Backup.h), the log of changes
// (main/ChangeWatch.h), document files (main/Documents.h) and the upgrade
// scripts (maintenance/Upgrade.h).
std::unique_ptr<StartupJobs> StandardStartupJobs();
