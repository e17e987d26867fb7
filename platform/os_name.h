// A short display name of the operating system, for the log's first line.
#pragma once

// Fills the five numbers and the name (cut to nameSize - 1 characters). 0, or -1 when a pointer
// is null or nameSize is not positive (nothing written).
int GetOperatingSystemName(int *major, int *minor, int *build, int *platform, int *productType, char *nameBuffer,
                           int nameSize);
