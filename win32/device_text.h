// Internal to win32/: texts that come from a device or a driver package (USB product and
// manufacturer strings, INF descriptions) made safe to show and to log.
#pragma once
#include <cstddef>
#include <string>

namespace win32impl {

// The text without its surrounding blanks and line ends, cut to at most limit bytes. Control
// characters (C0, DEL, C1, the Unicode line and paragraph separators) and bytes that are not
// valid UTF-8 are written as \xNN, so such a text can never split or forge a log line; valid
// UTF-8 stays as it is, and a cut never splits a character or an escape.
std::string DeviceText(const std::string &raw, size_t limit);

}  // namespace win32impl
