#pragma once

// What the device-link targets set up once for the whole process: message boxes and trace lines go
// nowhere (a fuzzer makes millions of failures), and the program runs on a virtual clock, so that its
// pauses and USB polls take no time. The serial driver's own time-outs stay real. Everything an input
// chooses (the edition, the fingerprint capacity) belongs to the link it makes, which goes with it.
void QuietForFuzzing();
