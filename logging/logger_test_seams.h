// Test seam of the logger.
#pragma once

// StartLogger then waits only until its worker window exists (at most the usual two seconds)
// instead of always pausing two seconds. The program never calls it.
void LoggerShortenStartPause();
