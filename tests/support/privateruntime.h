#pragma once

// A runtime folder of this test program's own (mode 0700) as XDG_RUNTIME_DIR, so that its
// COMn links meet neither the user's nor those of tests running beside it, and a folder in
// it as XDG_CONFIG_HOME, so that the user's pinned port numbers stay out as well. Child processes
// inherit it; it is removed when the program ends.

#include <QString>

// Makes the folder on the first call; later calls return the same one. Call it before
// anything reads the runtime location: a test class's static initMain() or initTestCase().
// The folder's path, or empty (with a warning) when it could not be made or CommLinkFolder()
// does not lie in it.
QString UsePrivateRuntimeFolder();
