#pragma once

// Loads the OpenGL driver and keeps it loaded until the process ends. Needs the
// QApplication and an X display; false when no window could be shown.
//
// The driver's libraries are opened at run time by the first GL window and its first paint,
// and closed again when the toolkit shuts down, before LeakSanitizer looks at exit. Blocks
// still referenced from the driver's data then look leaked, and their frames show as an
// unknown module that no suppression by library name can match. Kept loaded, the driver's
// data stays visible to the leak check, which still sees every block nothing points to.
bool keepGlLoaded();

// Marks every library loaded now as never to be unloaded: called again just before the
// application goes, it keeps the plugins the toolkit loaded during the run as well.
void pinLoadedLibraries();
