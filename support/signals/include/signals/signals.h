#pragma once

// What a signal does to a program, in one place: the files to remove when a signal ends it
// are kept in a list, and the program sets its own reaction to an interrupt once. One
// handler does both, installed by whichever call comes first; what it does depends only on
// the list and the reaction at the moment a signal comes, never on the order of the calls.
//
// Interrupts are SIGINT (Ctrl-C), SIGTERM (kill) and SIGHUP (a closed terminal). The
// program ends by SIGPIPE (a reader that went away, `... | head`), by SIGQUIT, and by an
// interrupt it does not catch, as it would without this module (the same exit status, a
// core where the signal leaves one), after removing the files on the list. A signal that
// was ignored when the program started stays ignored unless the program catches it.

#include <string>

namespace rimo_signals {

// Puts path on the list of files removed when a signal ends the program. False when the
// list cannot hold it (too long a path, or too many files at once); the file is then left
// behind by such an end, as without the list.
bool removeFileOnSignal(const std::string& path);
// Takes path off the list again: it was put in place, or removed.
void dontRemoveFileOnSignal(const std::string& path);

// Called in the signal handler at every interrupt caught, with the number of interrupts
// caught so far (1 for the first). It may do only what a signal handler may: lock-free
// atomics, write(2).
using InterruptFunction = void (*)(int count);

// The program's own reaction to interrupts, set once: from now on they no longer end the
// program. Each one is counted, makes interruptDescriptor() readable and calls function
// (when not null). The files on the list stay: a program that catches interrupts ends its
// outputs itself.
void catchInterrupts(InterruptFunction function = nullptr);
// Interrupts end the program again, the files on the list removed; the count starts afresh.
void endOnInterrupts();
// The interrupts caught since catchInterrupts.
int interruptCount();
// A descriptor that turns readable at every interrupt caught, for an event loop to watch
// (non-blocking; read it empty after each wake-up). -1 when none could be made.
int interruptDescriptor();

}  // namespace rimo_signals
