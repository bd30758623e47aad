#pragma once
// The temporary files the process is writing, kept where a signal handler
// can reach them: a process ended by Ctrl+C or a termination signal removes
// them before it goes, so that no half-written OUT.XXXXXXXX.tmp stays
// behind. The table is fixed in size and takes no lock; a file it has no
// room for is written all the same, only not removed on a signal.
#include <string>

// Records a temporary file (made absolute); the slot to give back, or -1.
int RegisterTempFile(const std::string& path);
// The file is renamed or removed: a signal no longer touches it.
void UnregisterTempFile(int slot);
// Removes every recorded file; safe to call from a signal handler.
void RemoveTempFiles();
// SIGINT, SIGTERM and SIGHUP (where there is one) remove the recorded files
// and then end the process as the signal would have. A signal the process
// was started to ignore stays ignored.
void RemoveTempFilesOnSignals();
