// The hot folder: what is in the folder at the start, then each file as it
// arrives, converted until a stop is requested; each input then moved to
// the done folder, or to the failed one with NAME.err beside it.
#pragma once

#include "options.h"

// Runs the hot folder of `o.watch`. Returns the exit status: 0 once stopped,
// 1 when a folder cannot be made or watched.
int watch_folder(const options& o);
