#pragma once

// Runs LeakSanitizer's check now, once the process's other threads are at rest, instead
// of at exit; does nothing in builds without AddressSanitizer.
//
// The toolkit's threads are detached: stopping one (the X event reader when the
// application goes, the D-Bus thread among the static destructors) only waits until it
// says it is done, and it then finishes exiting on its own. The check at exit can stop
// the world while such a thread is half gone, and the checker itself then crashes
// ("Tracer caught signal 11") on a test that passed. Called after the application is
// destroyed, this waits until the number of threads has stopped changing, then checks;
// the check at exit is then skipped. Threads still running (D-Bus, the GL driver's) sit
// idle, as the check expects.
void checkLeaksOnceThreadsRest();
