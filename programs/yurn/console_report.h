// The library's callbacks for the console: status text and progress to the status stream
// (standard error), tables to the result stream (standard output, or standard error when the
// output goes there), a failure's message kept for the run's one exit line, and the key wait
// after an internal error of the LZP front end.
#pragma once

#include "yurn.h"

// Options with the defaults and the console callbacks.
yurn_options ConsoleOptions();
