// Internal to win32/: recording why a port open failed (see host_reason.h).
#pragma once
#include <cstddef>
#include <string>

#include "win32/extensions.h"

namespace win32impl {

int HostReasonFromErrno(int hostError);
// The name (<proc>/<pid>/comm) of another process that has the character device open, among
// those whose descriptors this user may see.
bool FindPortHolder(const std::string &devicePath, char *holder, size_t holderSize);
// The first of the services known to hold such ports that runs (ModemManager before brltty).
bool FindLikelyPortHolder(char *name, size_t nameSize);
void RecordOpenSuccess();
void RecordOpenFailure(int reason, int hostError, DWORD win32Error, const std::string &devicePath);

}  // namespace win32impl
