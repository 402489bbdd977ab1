// Everything a library test needs: stages, the library, the probe plugin, log
// capture, temporary directories.
#ifndef TOLM_TEST_SUPPORT_H
#define TOLM_TEST_SUPPORT_H

#include "Env.h"
#include "LogCapture.h"
#include "PlayctrlLib.h"
#include "Probe.h"
#include "ReadOnlyFile.h"
#include "Stage.h"
#include "TempDir.h"

#endif
