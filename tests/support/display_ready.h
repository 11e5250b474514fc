#pragma once

// Waits, up to `milliseconds`, until the X server named by DISPLAY takes a connection; true
// once it has. A test program's QApplication aborts the program when its one connection is
// refused, and a virtual X server loaded by a thousand parallel tests now and then refuses
// one for a moment: the GUI tests and their probes wait for the server first.
bool waitForDisplay(int milliseconds = 10000);
