// The console's JSON lines (--json): one object a line on stdout, flushed at once. The field
// names are kept stable for scripts; the README has the table of events.
#pragma once
#include "app/key_situation.h"

void JsonStart(const char *program, int imageVersion, int imageAppType, bool testBuild, const char *logFilePath);
void JsonLogFileFailed(const char *logFilePath, unsigned error, const char *text);
// The situation the dialog would show; the published values of one key go with it.
void JsonSituation(const KeySituationView &view, int keyCount, int comPort, int probeFailure, int keyAppVersion,
                   int keyAppType);
void JsonUpdateStarted(int imageVersion, const char *text);
void JsonPhase(int phase, long msSinceStart);
void JsonCompleted(int keyAppVersion, int keyAppType);
void JsonAlreadyUpdated(const char *reason, const char *text);
void JsonFailed(const char *kind, const char *reason, const char *text);
void JsonGaveUp(const char *reason, int seconds, const char *text);
void JsonUsageError(const char *message, int exitCode);
void JsonExit(int exitCode);
