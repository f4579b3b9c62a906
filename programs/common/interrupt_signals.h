// SIGINT, SIGTERM and SIGHUP end a run at once: the temporary output file (if one exists) is
// removed, a line says the run was interrupted ("<program>: interrupted by SIGINT"), and the process exits with 128 + the signal
// number. Everything the handler touches is set while these signals are held back.
#pragma once

// Installs the handler for each of the three signals that is not ignored (as under nohup).
void InstallInterruptHandlers();

// While an instance lives, the three signals wait; one that arrived meanwhile is handled when
// the last instance ends.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;
};

// The file the handler removes (a copy of the path is kept), or none. Call with signals held.
void RemoveOnInterrupt(const char* path);
void RemoveNothingOnInterrupt();
