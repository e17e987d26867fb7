/*
 * Simulates a key's serial command protocol. receive splits the host's bytes into CR-ended lines;
 * handleLine records each line, then holds or drops it during a restart or passes it to
 * answerLine. answerLine applies the configured faults around answer's reply and turns the result
 * into timed send, restart or vanish actions. A restart leaves the key restarting until
 * restartDone switches its mode and answers held lines. A challenge reply stores its block for
 * checking the next ']' line against ExpectedResponse.
 */
#include "keysim/key_logic.h"

#include <algorithm>
#include <cstdio>

#include "keysim/key_challenge.h"

namespace keysim {
namespace {

// Long enough for the 'p' line of the largest image the key takes.
const size_t kMaxLine = 70000;
const size_t kMaxImage = 32768;
const size_t kImageHeader = 10;
// 'p' data the key takes in before it vanishes, when asked to.
const size_t kVanishAfter = 1000;

bool IsUpperHex(const std::string &text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

int HexValue(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// Expects validated uppercase digits; an odd last digit would be dropped, so callers check the
// length first.
std::vector<uint8_t> DecodeHex(const std::string &digits) {
  std::vector<uint8_t> bytes(digits.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<uint8_t>(HexValue(digits[2 * i]) << 4 | HexValue(digits[2 * i + 1]));
  }
  return bytes;
}

// Unused arguments are passed anyway and ignored by formats with fewer conversions; output past 63
// characters is cut off.
std::string Format(const char *format, unsigned a, unsigned b = 0, unsigned c = 0) {
  char text[64];
  snprintf(text, sizeof(text), format, a, b, c);
  return text;
}

KeyAction Action(KeyAction::Kind kind, int delayMs = 0, std::string bytes = "") {
  KeyAction action;
  action.kind = kind;
  action.delayMs = delayMs;
  action.bytes = std::move(bytes);
  return action;
}

}  // namespace

// A fixed challengeSeed makes the challenge blocks repeat from run to run.
KeyLogic::KeyLogic(KeyConfig config, KeyFaults faults)
    : m_config(config),
      m_faults(std::move(faults)),
      m_random(config.challengeSeed ? *config.challengeSeed : std::random_device{}()),
      m_bootloader(config.startInBootloader) {}

std::vector<KeyAction> KeyLogic::receive(const uint8_t *data, size_t length) {
  std::vector<KeyAction> actions;
  for (size_t i = 0; i < length; ++i) {
    char c = static_cast<char>(data[i]);
    // Every byte is logged, even after the key has vanished, though nothing more is answered then.
    m_received.push_back(c);
    if (m_vanished) continue;
    if (c == '\n') continue;
    if (c == '\r') {
      std::string line;
      line.swap(m_line);
      handleLine(line, actions);
      continue;
    }
    // A line reaching kMaxLine characters is discarded, and collection starts over with this byte.
    if (m_line.size() >= kMaxLine) m_line.clear();
    m_line.push_back(c);
    // Only a 'p' line trips this, once it passes kVanishAfter characters and not during a restart;
    // the partial line is dropped unanswered.
    if (m_faults.vanishDuringFlash && !m_restarting && m_line[0] == 'p' && m_line.size() > kVanishAfter) {
      m_vanished = true;
      m_line.clear();
      actions.push_back(Action(KeyAction::Kind::kVanish));
    }
  }
  return actions;
}

std::vector<KeyAction> KeyLogic::restartDone() {
  m_restarting = false;
  m_bootloader = m_pendingBootloader;
  std::vector<KeyAction> actions;
  std::vector<std::string> held;
  held.swap(m_heldLines);
  // answerLine, not handleLine: these lines were already recorded as commands when they arrived.
  for (const std::string &line : held) answerLine(line, actions);
  return actions;
}

bool RestartsReenumerate(const KeyConfig &config) {
  switch (config.reenumerate) {
    case KeyConfig::Reenumerate::kAlways: return true;
    case KeyConfig::Reenumerate::kNever: return false;
    // Reenumerates only when bits 12 to 14 of the bootloader version are zero; the default 0x1020
    // gives 0x1000, so it restarts in place.
    default: return (config.bootloaderVersion & 0x7000) == 0;
  }
}

bool KeyLogic::reenumerates() const { return RestartsReenumerate(m_config); }

bool KeyLogic::issuesChallenges() const {
  return !m_bootloader && m_config.appType == 129 && m_config.appVersion >= 0x102C;
}

void KeyLogic::handleLine(const std::string &line, std::vector<KeyAction> &actions) {
  // Empty lines and lines arriving during a restart are recorded too.
  m_commands.push_back(line);
  // The line that follows a held reply was sent after that reply's wait ended.
  actions.insert(actions.end(), m_lateReplies.begin(), m_lateReplies.end());
  m_lateReplies.clear();
  if (line.empty()) return;
  if (m_restarting) {
    // A key that stays attached keeps what the host sends while it restarts and answers it
    // afterwards; one that leaves the bus loses it.
    if (!m_restartReenumerates) m_heldLines.push_back(line);
    return;
  }
  answerLine(line, actions);
}

void KeyLogic::answerLine(const std::string &line, std::vector<KeyAction> &actions) {
  char letter = line[0];
  // Counted before the drop check, so a dropped command still uses up its number; dropNth ignores
  // onlyNth.
  int nth = ++m_letterCounts[letter];
  auto dropped = m_faults.dropNth.find(letter);
  if (dropped != m_faults.dropNth.end() &&
      std::find(dropped->second.begin(), dropped->second.end(), nth) != dropped->second.end()) {
    return;
  }
  // With onlyNth empty every command is hit; otherwise a letter missing from it never is.
  bool hit = m_faults.onlyNth.empty();
  auto only = m_faults.onlyNth.find(letter);
  if (only != m_faults.onlyNth.end()) {
    hit = std::find(only->second.begin(), only->second.end(), nth) != only->second.end();
  }
  auto has = [&](const std::string &letters) { return hit && letters.find(letter) != std::string::npos; };
  if (has(m_faults.vanishOn)) {
    m_vanished = true;
    actions.push_back(Action(KeyAction::Kind::kVanish));
    return;
  }
  if (has(m_faults.noAnswer)) return;
  bool restart = false;
  bool toBootloader = false;
  std::string reply = answer(line, has(m_faults.errorAnswer), restart, toBootloader);
  auto replaced = m_faults.replaceReply.find(letter);
  if (hit && replaced != m_faults.replaceReply.end()) reply = replaced->second;
  // An empty reply, from an unknown letter or an empty replacement, ends here: nothing is sent and
  // a 'b' or 'B' does not restart.
  if (reply.empty()) return;

  int delay = m_config.answerDelayMs;
  if (hit) {
    for (const std::string &garbage : m_faults.garbageBefore) {
      actions.push_back(Action(KeyAction::Kind::kSend, delay, garbage + "\r"));
      // Delays count from the previous action, so only the first garbage line waits the answer
      // delay: answerDelayMs 20 and lateReplyMs 500 send the garbage lines at 20 ms and 0 ms after
      // it, then the reply 500 ms later.
      delay = 0;
    }
  }
  auto late = m_faults.lateReplyMs.find(letter);
  if (hit && late != m_faults.lateReplyMs.end()) delay += late->second;
  KeyAction send = Action(KeyAction::Kind::kSend, delay, reply + "\r" + m_faults.joinedLine);
  send.byteByByte = hit && m_faults.splitReplies;
  send.gapMs = m_faults.splitGapMs;
  // A held reply does not hold back the restart below, which is queued at once, ahead of the
  // reply.
  if (has(m_faults.lateUntilNext)) {
    m_lateReplies.push_back(send);
  } else {
    actions.push_back(send);
  }
  if (restart && m_config.restartMs <= 0 && !reenumerates()) {
    // An instant restart: the reply already comes from the new mode's point of view.
    m_bootloader = toBootloader;
  } else if (restart) {
    // From here until restartDone, incoming lines are held or lost according to
    // m_restartReenumerates.
    m_restarting = true;
    m_restartReenumerates = reenumerates();
    m_pendingBootloader = toBootloader;
    KeyAction restartAction = Action(KeyAction::Kind::kRestart);
    restartAction.reenumerate = reenumerates();
    auto longer = m_faults.longRestartMs.find(letter);
    if (hit && longer != m_faults.longRestartMs.end())
      restartAction.downMs = longer->second;
    else
      restartAction.downMs = m_config.restartMs + (restartAction.reenumerate ? m_config.reenumerateExtraMs : 0);
    restartAction.comeBack = !has(m_faults.stayAwayAfter);
    actions.push_back(restartAction);
  }
}

std::string KeyLogic::answer(const std::string &line, bool refuse, bool &restart, bool &toBootloader) {
  char letter = line[0];
  std::string argument = line.substr(1);
  switch (letter) {
    case 'v': return refuse ? "v E" : versionReply();
    case 'V': return refuse ? "V E" : Format("V %X", m_config.hardwareType);
    case 'b':
      if (refuse) return "b E";
      // Already in the bootloader, 'b' is acknowledged without a restart.
      if (!m_bootloader) {
        restart = true;
        toBootloader = !m_faults.neverEnterBootloader;
      }
      return "b O";
    case 'B':
      if (refuse) return "B E";
      restart = true;
      toBootloader = m_faults.bootloaderAfterReboot;
      return "B O";
    // Images are taken only in bootloader mode; any failed check gives "p E".
    case 'p': return !refuse && m_bootloader && acceptImage(argument) ? "p O" : "p E";
    case 'M':
      if (refuse || argument.size() != 2 || !IsUpperHex(argument)) return "M E";
      return "M O";
    case 'Q':
      if (refuse || argument.size() != 4 || !IsUpperHex(argument)) return "Q E";
      m_idle = true;
      return "Q O";
    case '[':
      if (refuse || !issuesChallenges()) return "[ ER";
      return challengeReply();
    case ']':
      if (refuse) return "] E";
      // The whole line goes in; checkResponse strips only the letter.
      return checkResponse(line) ? "] O" : "] E";
    default: return "";
  }
}

std::string KeyLogic::versionReply() const {
  // In the bootloader the type field reads 1 instead of appType.
  if (m_bootloader) return Format("v %04X %04X 1", m_config.bootloaderVersion, m_config.appVersion);
  return Format("v %04X %04X %X", m_config.bootloaderVersion, m_config.appVersion, m_config.appType);
}

std::string KeyLogic::challengeReply() {
  std::array<uint8_t, 64> block;
  // Each byte is the low 8 bits of one 64-bit draw; the new block replaces any unanswered one.
  for (uint8_t &byte : block) byte = static_cast<uint8_t>(m_random());
  m_challenge = block;
  ++m_challengesIssued;
  std::string line = "[ ";
  for (uint8_t byte : block) line += Format("%02X", byte);
  return line;
}

bool KeyLogic::checkResponse(const std::string &line) {
  bool correct = false;
  std::string digits = line.substr(1);
  // The 128 digits must follow ']' directly, with no space between them, unlike the "[ " reply.
  if (m_challenge && digits.size() == 128 && IsUpperHex(digits)) {
    ChallengeBlock expected = ExpectedResponse(*m_challenge);
    std::vector<uint8_t> got = DecodeHex(digits);
    correct = std::equal(got.begin(), got.end(), expected.begin());
  }
  // Cleared whatever the verdict, so each challenge allows one attempt; a ']' with no challenge
  // pending records false.
  m_challenge.reset();
  m_verdicts.push_back(correct);
  return correct;
}

bool KeyLogic::acceptImage(const std::string &digits) {
  if (digits.size() % 2 != 0 || !IsUpperHex(digits)) return false;
  std::vector<uint8_t> image = DecodeHex(digits);
  if (image.size() < kImageHeader || image.size() > kMaxImage) return false;
  static const uint8_t kHeader[6] = {0x12, 0x19, 'K', 'A', 'M', ' '};
  if (!std::equal(kHeader, kHeader + 6, image.begin())) return false;
  // Little-endian: bytes 6 and 7 holding 0x2C, 0x10 give 0x102C.
  uint16_t version = static_cast<uint16_t>(image[6] | image[7] << 8);
  uint16_t type = static_cast<uint16_t>(image[8] | image[9] << 8);
  // Only bits 12 to 14 have to match the bootloader's.
  if ((version & 0x7000) != (m_config.bootloaderVersion & 0x7000)) return false;
  switch (type) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 16:
    case 128:
    case 129: break;
    default: return false;
  }
  // Reached only by a valid image; each refusal above leaves the stored image, version and type
  // unchanged.
  m_flashed = std::move(image);
  if (!m_faults.keepOldVersion) m_config.appVersion = version;
  m_config.appType = m_config.appTypeAfterFlash.value_or(type);
  ++m_flashWrites;
  return true;
}

}  // namespace keysim
