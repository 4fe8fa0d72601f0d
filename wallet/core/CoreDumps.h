#pragma once

// Keeps this process's memory, plain keys and pass phrases included, out of core files: a crash
// then writes nothing of it to disk. On Linux the process is also made not dumpable, which no
// core handler overrides and which keeps other processes of the user from attaching to it.
// Windows has no equivalent that a program sets for itself; nothing is done there. Answers
// whether everything could be done. Called first thing in main.
bool disableCoreDumps();
