// The console's JSON lines (--json): one object a line on stdout, flushed at once. The field
// names are kept stable for scripts; the README has the table of events.
#pragma once
#include <nlohmann/json.hpp>

#include "app/key_situation.h"
#include "app/key_view.h"

// One object as one line, flushed; text that is no valid UTF-8 is replaced, never refused.
void JsonEmit(const nlohmann::json &event);

void JsonStart(const char *program, int imageVersion, int imageAppType, bool testBuild, const char *logFilePath);
void JsonLogFileFailed(const char *logFilePath, unsigned error, const char *text);
// The situation the dialog would show for the key's view, with the probe failure shown.
void JsonSituation(const KeySituationView &view, const KeyView &key, int probeFailure);
void JsonUpdateStarted(int imageVersion, const char *text);
void JsonPhase(int phase, long msSinceStart);
void JsonCompleted(const KeyView &key);
void JsonAlreadyUpdated(const char *reason, const char *text);
// keyMayBeInBootloader: the key had begun to take the image (the run's advice says to keep it plugged in).
void JsonFailed(const char *kind, const char *reason, const char *text, bool keyMayBeInBootloader = false);
void JsonGaveUp(const char *reason, int seconds, const char *text);
void JsonUsageError(const char *message, int exitCode);
// A box the window would raise, answered by its default button.
void JsonNotice(const char *caption, const char *text);
// A stop request during the write that the console declined, with the warning it printed.
void JsonStopDeferred(const char *text);
// Stopped on request: written says whether the key had been sent to its bootloader.
void JsonStopped(bool written, const char *text);
void JsonExit(int exitCode);
