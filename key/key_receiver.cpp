// Line assembly and recognition of the key's replies.
#include "key/key_receiver.h"

#include <cstring>

#include "key/challenge_parser.h"
#include "key/hex_parse.h"
#include "key/key_connection.h"
#include "win32/kernel.h"

namespace {

// Two bytes of the buffer always stay NUL, so a stored line is a string.
const uint32_t kMaxLineLength = KEY_LINE_BUFFER_SIZE - 2;
const int kFieldMax = 11;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

void SetReplyBit(KeyConnection *connection, LONG bit) { InterlockedOr(&connection->replyFlags, bit); }

// Copies the next field (at most kFieldMax characters, blanks before it skipped) from *cursor.
void NextField(const char **cursor, char *field) {
  const char *p = *cursor;
  while (*p == ' ') ++p;
  int n = 0;
  while (*p && *p != ' ' && n < kFieldMax) field[n++] = *p++;
  field[n] = '\0';
  *cursor = p;
}

uint32_t FieldValue(const char *field) {
  uint32_t value = 0;
  HexParse(field, &value);
  return value;
}

// 'v' and 'V' lines: the letter, optional blanks, then hexadecimal fields. Returns false when
// no hexadecimal digit follows the letter and its blanks.
bool ParseFields(const char *line, char *fields, int count) {
  const char *cursor = line + 1;
  while (*cursor == ' ') ++cursor;
  if (!IsHexDigit(*cursor)) return false;
  for (int i = 0; i < count; ++i) NextField(&cursor, fields + i * (kFieldMax + 1));
  return true;
}

void ParseVersionLine(KeyConnection *connection, const char *line) {
  char fields[3][kFieldMax + 1] = {};
  // A malformed line still answers the query; it then reports no version at all.
  if (!ParseFields(line, &fields[0][0], 3)) {
    KeyClearVersionFields(connection, false);
    return;
  }
  KeyFieldSet(connection->bootloaderVersion, static_cast<int32_t>(FieldValue(fields[0])));
  KeyFieldSet(connection->appVersion, static_cast<int32_t>(FieldValue(fields[1])));
  KeyFieldSet(connection->appType, static_cast<int32_t>(FieldValue(fields[2])));
}

void ParseHardwareLine(KeyConnection *connection, const char *line) {
  char field[1][kFieldMax + 1] = {};
  KeyFieldSet(connection->hardwareType, ParseFields(line, &field[0][0], 1) ? FieldValue(field[0]) : 0u);
}

void ParseChallengeInto(KeyConnection *connection, const char *line) {
  uint32_t word = 0;
  uint32_t seed = 0;
  if (ParseChallenge(line, &word, &seed) != 0) return;
  KeyFieldSet(connection->challengeWord, word);
  KeyFieldSet(connection->challengeSeed, seed);
}

// Status replies: letter, blank, 'O' or 'E'. Returns whether the line was recognised.
bool StatusLine(const char *line, LONG okBit, LONG errorBit, volatile LONG *flags) {
  if (line[1] != ' ') return false;
  if (line[2] == 'O' && okBit) {
    InterlockedOr(flags, okBit);
    return true;
  }
  if (line[2] == 'E' && errorBit) {
    InterlockedOr(flags, errorBit);
    return true;
  }
  return false;
}

bool RecogniseLine(KeyConnection *connection, const char *line) {
  volatile LONG *reply = &connection->replyFlags;
  switch (line[0]) {
    case 'B': return StatusLine(line, REPLY_REBOOT_OK, 0, reply);
    case 'b': return StatusLine(line, REPLY_BOOTLOADER_OK, 0, reply);
    case 'M': return StatusLine(line, REPLY_M_OK, REPLY_M_ERROR, reply);
    case 'Q': return StatusLine(line, REPLY_Q_OK, REPLY_Q_ERROR, reply);
    case 'p': return StatusLine(line, REPLY_FLASH_OK, REPLY_FLASH_ERROR, reply);
    case ']': return StatusLine(line, RESPONSE_OK, RESPONSE_ERROR, &connection->responseFlags);
    case '[':
      if (line[1] != ' ') return false;
      if (line[2] == 'E' && line[3] == 'R') return true;  // the key refused to issue one
      ParseChallengeInto(connection, line);
      SetReplyBit(connection, REPLY_CHALLENGE);
      return true;
    case 'v':
      ParseVersionLine(connection, line);
      SetReplyBit(connection, REPLY_VERSION);
      return true;
    case 'V':
      ParseHardwareLine(connection, line);
      SetReplyBit(connection, REPLY_HW_TYPE);
      return true;
    default: return false;
  }
}

void ClearLine(KeyConnection *connection) {
  memset(connection->lineBuffer, 0, sizeof(connection->lineBuffer));
  connection->lineLength = 0;
}

}  // namespace

int KeyReceive(const char *bytes, int length, KeyConnection *connection) {
  if (!connection || !bytes) return -1;
  for (int i = 0; i < length; ++i) {
    char c = bytes[i];
    if (c == '\n') continue;
    if (c == '\r') {
      bool recognised = RecogniseLine(connection, connection->lineBuffer);
      ClearLine(connection);
      if (recognised) ReplyEventSet(connection->replyEvent);
      continue;
    }
    if (connection->lineLength >= kMaxLineLength) {
      ClearLine(connection);
      continue;
    }
    connection->lineBuffer[connection->lineLength++] = c;
  }
  return -1;
}
