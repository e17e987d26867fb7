// Internal to win32/: texts that come from outside the program (USB product and manufacturer
// strings, INF descriptions, process names, the distribution's name, the system's error texts)
// made safe to show, to log and to print on a terminal. Each is escaped where it enters.
#pragma once
#include <cstddef>
#include <string>

namespace win32impl {

// The text without its surrounding blanks and line ends, cut to at most limit bytes. Control
// characters (C0, DEL, C1, the Unicode line and paragraph separators) and bytes that are not
// valid UTF-8 are written as \xNN, so such a text can never split or forge a log line; valid
// UTF-8 stays as it is, and a cut never splits a character or an escape. A text in a legacy
// single- or double-byte code page (`utf8` false: Windows' own texts in its ANSI code page) has
// only its C0 controls and DEL escaped, so its letters stay readable.
std::string DeviceText(const std::string &raw, size_t limit, bool utf8 = true);

}  // namespace win32impl
