/*
 * Makes text from outside the program printable on one line. DeviceText trims blanks from both
 * ends, then walks the rest one character at a time and either copies it or writes each of its
 * bytes as \xNN. With utf8 set, Utf8Length checks a multi-byte sequence and decodes its code point
 * for IsControl. Without it, every byte stands alone and only C0 and DEL are escaped. The limit is
 * checked before a whole character or escape is added, so the walk stops rather than splitting
 * one.
 */
#include "win32/device_text.h"

#include <cstdio>

namespace win32impl {
namespace {

// '\0' counts as a blank, so NUL padding at either end is trimmed rather than escaped.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0'; }

// Length of the valid UTF-8 sequence at text[at] (2 to 4), or 0 when there is none.
size_t Utf8Length(const std::string &text, size_t at, unsigned *codePoint) {
  unsigned char lead = static_cast<unsigned char>(text[at]);
  size_t length;
  unsigned value, minimum;
  // Leads C0, C1 and F5 to FF are refused here: they could only start overlong forms or values
  // past U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2, value = lead & 0x1Fu, minimum = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3, value = lead & 0x0Fu, minimum = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4, value = lead & 0x07u, minimum = 0x10000;
  else
    return 0;
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    unsigned char next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0u) != 0x80u) return 0;
    // For example, C3 A9 starts with value 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9, which is at
    // least 0x80, so the result is 2 (é).
    value = (value << 6) | (next & 0x3Fu);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  if (value < minimum || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return 0;
  *codePoint = value;
  return length;
}

bool IsControl(unsigned codePoint) {
  return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F) || codePoint == 0x2028 || codePoint == 0x2029;
}

void AppendEscaped(std::string *out, const std::string &text, size_t at, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[at + i]));
    out->append(escape);
  }
}

}  // namespace

std::string DeviceText(const std::string &raw, size_t limit, bool utf8) {
  size_t begin = 0, end = raw.size();
  while (begin < end && IsBlank(raw[begin])) ++begin;
  while (end > begin && IsBlank(raw[end - 1])) --end;
  std::string out;
  for (size_t at = begin; at < end;) {
    unsigned char c = static_cast<unsigned char>(raw[at]);
    unsigned codePoint = c;
    size_t length = c < 0x80 || !utf8 ? 1 : Utf8Length(raw, at, &codePoint);
    bool escaped = length == 0 || (utf8 ? IsControl(codePoint) : c < 0x20 || c == 0x7F);
    if (length == 0) length = 1;  // an invalid byte is escaped alone; what follows is read anew
    // Each escaped byte takes four characters, so the two-byte C1 control C2 85 grows the output
    // by 8.
    size_t grows = escaped ? 4 * length : length;
    if (out.size() + grows > limit) break;
    if (escaped)
      AppendEscaped(&out, raw, at, length);
    else
      out.append(raw, at, length);
    at += length;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace win32impl
