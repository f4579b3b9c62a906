/*
 * Ends the process on an interrupt after unlinking the one path registered for removal. The path
 * buffer and its armed flag are shared between normal code and the handler, so callers change them
 * inside an InterruptsHeld scope. Scopes nest through a depth counter, and only the outermost one
 * touches the signal mask.
 */
#include "common/interrupt_signals.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "common/program_name.h"
#include "common/progress_line.h"

namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

char gRemovePath[4096];
volatile sig_atomic_t gRemoveArmed = 0;
sigset_t gPreviousMask;
int gHeldDepth = 0;

const char* SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

void WriteText(const char* text) {
  const ssize_t ignored = write(2, text, std::strlen(text));
  (void)ignored;
}

// Only async-signal-safe calls: unlink, write, _exit (strlen touches nothing shared; the
// program's name is set before the handler is installed).
extern "C" void OnInterrupt(int signal) {
  if (gRemoveArmed != 0) unlink(gRemovePath);
  ProgressLine_ClearFromSignal();
  WriteText(ProgramName());
  WriteText(": interrupted by ");
  WriteText(SignalName(signal));
  WriteText("\n");
  // SIGINT is 2, so it exits with 130; _exit runs no atexit handlers and flushes no stdio buffers,
  // which would be unsafe here.
  _exit(128 + signal);
}

sigset_t InterruptSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kInterrupts) sigaddset(&set, signal);
  return set;
}

}  // namespace

void InstallInterruptHandlers() {
  for (int signal : kInterrupts) {
    struct sigaction previous;
    if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnInterrupt;
    action.sa_mask = InterruptSet();  // one handler at a time
    sigaction(signal, &action, nullptr);
  }
}

InterruptsHeld::InterruptsHeld() {
  // An inner scope must not save the mask again: it would record the signals as blocked, and the
  // last destructor would then leave them so.
  if (gHeldDepth++ > 0) return;
  const sigset_t set = InterruptSet();
  pthread_sigmask(SIG_BLOCK, &set, &gPreviousMask);
}

InterruptsHeld::~InterruptsHeld() {
  if (--gHeldDepth > 0) return;
  pthread_sigmask(SIG_SETMASK, &gPreviousMask, nullptr);
}

void RemoveOnInterrupt(const char* path) {
  // Disarmed first, so a path too long to copy leaves nothing registered rather than the previous
  // file.
  gRemoveArmed = 0;
  const size_t length = std::strlen(path);
  if (length >= sizeof gRemovePath) return;  // cannot happen for a path the system accepted
  std::memcpy(gRemovePath, path, length + 1);
  gRemoveArmed = 1;
}

void RemoveNothingOnInterrupt() { gRemoveArmed = 0; }
