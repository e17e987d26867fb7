// vurova2-console's exit codes: scripts rely on them, the README lists them.
#pragma once

#define EXIT_DONE 0            // updated, already up to date, or (--no-update) ready to update
#define EXIT_UPDATE_FAILED 1   // the update failed; with several keys: a key was not updated
#define EXIT_NO_SINGLE_KEY 2   // no key (or more than one, or not the chosen one) until the wait ran out
#define EXIT_CANNOT_UPDATE 3   // a key of another application type
#define EXIT_KEY_NOT_USABLE 4  // one key that could not be opened or did not answer, until the wait ran out
#define EXIT_USAGE 64
#define EXIT_STOPPED 130  // stopped on request (Ctrl+C), as a shell reports an interrupted command
