// The first-paint probe (FirstPaint.h) as a library preloaded into a Qt program
// (LD_PRELOAD), so the program runs exactly as built and the same measuring code runs in
// every process compared. The probe is put on the application object as soon as that exists.

#include "FirstPaint.h"

#include <QCoreApplication>

#include <cstdlib>

namespace {

void StartProbe() {
    // Processes the program starts do not carry the probe.
    unsetenv("LD_PRELOAD");
    bench::InstallFirstPaintProbe();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartProbe)
