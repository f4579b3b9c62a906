// The library's callbacks for the console: status text and the coder's progress to the status
// stream (standard error), tables to the result stream (standard output, or standard error when
// the output goes there), a failure's message kept for the run's one exit line, and the key wait
// after an internal error of the LZP front end.
#pragma once

#include "yurn.h"
#include "yurn_trials.h"

// Options with the defaults and the console callbacks.
yurn_options ConsoleOptions();
// The program's hooks with the console callbacks (no name, no budget hint yet).
yurn_trial_hooks ConsoleHooks();
