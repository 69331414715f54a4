#include "FuzzProcess.h"

#include "platform/Clock.h"
#include "platform/Edition.h"
#include "platform/MessageBox.h"
#include "platform/Trace.h"
#include "platform/VirtualClock.h"
#include "protocol/Communication.h"

namespace {

int g_startFpCount = 0;

bool Prepare() {
    SetMessageBoxHandler([](const std::string&, const std::string&, unsigned) { return IDOK; });
    SetTraceSink([](const std::string&) {});
    // Never destroyed: the clock must outlive every call made through it.
    static auto* clock = new VirtualClock;
    SetClock(clock);
    g_startFpCount = g_nFpCount;
    return true;
}

}  // namespace

void QuietForFuzzing() {
    static const bool prepared = Prepare();
    (void)prepared;
}

void ResetFuzzedGlobals() {
    g_edition = Edition::Whorlix;
    g_nFpCount = g_startFpCount;
}
