#include "FuzzProcess.h"

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/Trace.h"
#include "platform/VirtualClock.h"

namespace {

bool Prepare() {
    SetMessageBoxHandler([](const std::string&, const std::string&, unsigned) { return IDOK; });
    SetTraceSink([](const std::string&) {});
    // Never destroyed: the clock must outlive every call made through it.
    static auto* clock = new VirtualClock;
    SetClock(clock);
    return true;
}

}  // namespace

void QuietForFuzzing() {
    static const bool prepared = Prepare();
    (void)prepared;
}
