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

std::vector<uint8_t> DecodeHex(const std::string &digits) {
  std::vector<uint8_t> bytes(digits.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<uint8_t>(HexValue(digits[2 * i]) << 4 | HexValue(digits[2 * i + 1]));
  }
  return bytes;
}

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

KeyLogic::KeyLogic(KeyConfig config, KeyFaults faults)
    : config_(config), faults_(std::move(faults)),
      random_(config.challengeSeed ? *config.challengeSeed : std::random_device{}()),
      bootloader_(config.startInBootloader) {}

std::vector<KeyAction> KeyLogic::receive(const uint8_t *data, size_t length) {
  std::vector<KeyAction> actions;
  for (size_t i = 0; i < length; ++i) {
    char c = static_cast<char>(data[i]);
    received_.push_back(c);
    if (vanished_) continue;
    if (c == '\n') continue;
    if (c == '\r') {
      std::string line;
      line.swap(line_);
      handleLine(line, actions);
      continue;
    }
    if (line_.size() >= kMaxLine) line_.clear();
    line_.push_back(c);
    if (faults_.vanishDuringFlash && !restarting_ && line_[0] == 'p' &&
        line_.size() > kVanishAfter) {
      vanished_ = true;
      line_.clear();
      actions.push_back(Action(KeyAction::Kind::kVanish));
    }
  }
  return actions;
}

std::vector<KeyAction> KeyLogic::restartDone() {
  restarting_ = false;
  bootloader_ = pendingBootloader_;
  std::vector<KeyAction> actions;
  std::vector<std::string> held;
  held.swap(heldLines_);
  for (const std::string &line : held) answerLine(line, actions);
  return actions;
}

bool KeyLogic::reenumerates() const {
  switch (config_.reenumerate) {
    case KeyConfig::Reenumerate::kAlways: return true;
    case KeyConfig::Reenumerate::kNever: return false;
    default: return (config_.bootloaderVersion & 0x7000) == 0;
  }
}

bool KeyLogic::issuesChallenges() const {
  return !bootloader_ && config_.appType == 129 && config_.appVersion >= 0x102C;
}

void KeyLogic::handleLine(const std::string &line, std::vector<KeyAction> &actions) {
  commands_.push_back(line);
  // The line that follows a held reply was sent after that reply's wait ended.
  actions.insert(actions.end(), lateReplies_.begin(), lateReplies_.end());
  lateReplies_.clear();
  if (line.empty()) return;
  if (restarting_) {
    // A key that stays attached keeps what the host sends while it restarts and answers it
    // afterwards; one that leaves the bus loses it.
    if (!restartReenumerates_) heldLines_.push_back(line);
    return;
  }
  answerLine(line, actions);
}

void KeyLogic::answerLine(const std::string &line, std::vector<KeyAction> &actions) {
  char letter = line[0];
  int nth = ++letterCounts_[letter];
  auto dropped = faults_.dropNth.find(letter);
  if (dropped != faults_.dropNth.end() &&
      std::find(dropped->second.begin(), dropped->second.end(), nth) != dropped->second.end()) {
    return;
  }
  bool hit = faults_.onlyNth.empty();
  auto only = faults_.onlyNth.find(letter);
  if (only != faults_.onlyNth.end()) {
    hit = std::find(only->second.begin(), only->second.end(), nth) != only->second.end();
  }
  auto has = [&](const std::string &letters) {
    return hit && letters.find(letter) != std::string::npos;
  };
  if (has(faults_.vanishOn)) {
    vanished_ = true;
    actions.push_back(Action(KeyAction::Kind::kVanish));
    return;
  }
  if (has(faults_.noAnswer)) return;
  bool restart = false;
  bool toBootloader = false;
  std::string reply = answer(line, has(faults_.errorAnswer), restart, toBootloader);
  auto replaced = faults_.replaceReply.find(letter);
  if (hit && replaced != faults_.replaceReply.end()) reply = replaced->second;
  if (reply.empty()) return;

  int delay = config_.answerDelayMs;
  if (hit) {
    for (const std::string &garbage : faults_.garbageBefore) {
      actions.push_back(Action(KeyAction::Kind::kSend, delay, garbage + "\r"));
      delay = 0;
    }
  }
  auto late = faults_.lateReplyMs.find(letter);
  if (hit && late != faults_.lateReplyMs.end()) delay += late->second;
  KeyAction send = Action(KeyAction::Kind::kSend, delay, reply + "\r" + faults_.joinedLine);
  send.byteByByte = hit && faults_.splitReplies;
  send.gapMs = faults_.splitGapMs;
  if (has(faults_.lateUntilNext)) {
    lateReplies_.push_back(send);
  } else {
    actions.push_back(send);
  }
  if (restart && config_.restartMs <= 0 && !reenumerates()) {
    // An instant restart: the reply already comes from the new mode's point of view.
    bootloader_ = toBootloader;
  } else if (restart) {
    restarting_ = true;
    restartReenumerates_ = reenumerates();
    pendingBootloader_ = toBootloader;
    KeyAction restartAction = Action(KeyAction::Kind::kRestart);
    restartAction.reenumerate = reenumerates();
    auto longer = faults_.longRestartMs.find(letter);
    restartAction.downMs = hit && longer != faults_.longRestartMs.end() ? longer->second
                                                                        : config_.restartMs;
    restartAction.comeBack = !has(faults_.stayAwayAfter);
    actions.push_back(restartAction);
  }
}

std::string KeyLogic::answer(const std::string &line, bool refuse, bool &restart,
                             bool &toBootloader) {
  char letter = line[0];
  std::string argument = line.substr(1);
  switch (letter) {
    case 'v':
      return refuse ? "v E" : versionReply();
    case 'V':
      return refuse ? "V E" : Format("V %X", config_.hardwareType);
    case 'b':
      if (refuse) return "b E";
      if (!bootloader_) {
        restart = true;
        toBootloader = !faults_.neverEnterBootloader;
      }
      return "b O";
    case 'B':
      if (refuse) return "B E";
      restart = true;
      toBootloader = false;
      return "B O";
    case 'p':
      return !refuse && bootloader_ && acceptImage(argument) ? "p O" : "p E";
    case 'M':
      if (refuse || argument.size() != 2 || !IsUpperHex(argument)) return "M E";
      return "M O";
    case 'Q':
      if (refuse || argument.size() != 4 || !IsUpperHex(argument)) return "Q E";
      idle_ = true;
      return "Q O";
    case '[':
      if (refuse || !issuesChallenges()) return "[ ER";
      return challengeReply();
    case ']':
      if (refuse) return "] E";
      return checkResponse(line) ? "] O" : "] E";
    default:
      return "";
  }
}

std::string KeyLogic::versionReply() const {
  if (bootloader_) return Format("v %04X %04X 1", config_.bootloaderVersion, config_.appVersion);
  return Format("v %04X %04X %X", config_.bootloaderVersion, config_.appVersion, config_.appType);
}

std::string KeyLogic::challengeReply() {
  std::array<uint8_t, 64> block;
  for (uint8_t &byte : block) byte = static_cast<uint8_t>(random_());
  challenge_ = block;
  ++challengesIssued_;
  std::string line = "[ ";
  for (uint8_t byte : block) line += Format("%02X", byte);
  return line;
}

bool KeyLogic::checkResponse(const std::string &line) {
  bool correct = false;
  std::string digits = line.substr(1);
  if (challenge_ && digits.size() == 128 && IsUpperHex(digits)) {
    ChallengeBlock expected = ExpectedResponse(*challenge_);
    std::vector<uint8_t> got = DecodeHex(digits);
    correct = std::equal(got.begin(), got.end(), expected.begin());
  }
  challenge_.reset();
  verdicts_.push_back(correct);
  return correct;
}

bool KeyLogic::acceptImage(const std::string &digits) {
  if (digits.size() % 2 != 0 || !IsUpperHex(digits)) return false;
  std::vector<uint8_t> image = DecodeHex(digits);
  if (image.size() < kImageHeader || image.size() > kMaxImage) return false;
  static const uint8_t kHeader[6] = {0x12, 0x19, 'K', 'A', 'M', ' '};
  if (!std::equal(kHeader, kHeader + 6, image.begin())) return false;
  uint16_t version = static_cast<uint16_t>(image[6] | image[7] << 8);
  uint16_t type = static_cast<uint16_t>(image[8] | image[9] << 8);
  if ((version & 0x7000) != (config_.bootloaderVersion & 0x7000)) return false;
  switch (type) {
    case 2: case 3: case 4: case 5: case 16: case 128: case 129:
      break;
    default:
      return false;
  }
  flashed_ = std::move(image);
  config_.appVersion = version;
  config_.appType = config_.appTypeAfterFlash.value_or(type);
  ++flashWrites_;
  return true;
}

}  // namespace keysim
