// The simulated key's behaviour, apart from any transport: it takes the bytes the program
// writes and says what the key does in answer (replies, restarts, vanishing), with switches
// for the faults the program must survive. Not thread-safe; SimulatedKey serialises it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace keysim {

struct KeyConfig {
  uint16_t bootloaderVersion = 0x1020;
  uint16_t appVersion = 0x102C;
  uint16_t appType = 129;
  uint32_t hardwareType = 0x3;
  bool startInBootloader = false;
  // Whether a restart removes the key's port for a while; by default only a bootloader of major
  // number 0 does.
  enum class Reenumerate { kAuto, kAlways, kNever } reenumerate = Reenumerate::kAuto;
  // How long a restart keeps the key away (re-enumerating) or silent (staying attached).
  int restartMs = 1000;
  // Added to restartMs when the restart removes the port: several keys that leave the bus
  // together then come back in another order (see RestartStagger in key_set.h).
  int reenumerateExtraMs = 0;
  // Delay of every reply.
  int answerDelayMs = 0;
  // Seed of the challenge blocks; none: random.
  std::optional<uint64_t> challengeSeed;
  // Application type the key runs after a flash write, when it differs from the image's own
  // (a sniffer build reports type 2).
  std::optional<uint16_t> appTypeAfterFlash;
};

// Whether a restart of a key of this configuration removes its port for a while.
bool RestartsReenumerate(const KeyConfig &config);

struct KeyFaults {
  std::string noAnswer;                      // commands left unanswered (their letters)
  std::string errorAnswer;                   // commands refused: "x E" (and "[ ER" for '[')
  std::string vanishOn;                      // commands at which the key leaves the bus for good, unanswered
  std::map<char, std::string> replaceReply;  // replies replaced by other lines (without CR)
  std::map<char, int> lateReplyMs;           // replies sent only after this delay
  std::string lateUntilNext;                 // replies held back until the key receives its
                                             // next command line (a wait that ended for sure),
                                             // then sent just before that line is answered
  std::vector<std::string> garbageBefore;    // lines sent before every reply
  std::string joinedLine;                    // sent in the same write right after every reply
  bool splitReplies = false;                 // replies written byte by byte
  int splitGapMs = 2;                        // pause between the bytes of a split reply
  bool vanishDuringFlash = false;            // unplugged halfway through the 'p' data
  bool neverEnterBootloader = false;         // 'b' accepted, but it restarts into the application
  bool bootloaderAfterReboot = false;        // 'B' accepted, but it restarts into its bootloader again
  bool keepOldVersion = false;               // a flash write accepted, but the key goes on
                                             // running its old version (of the image's type)
  std::string stayAwayAfter;                 // a re-enumerating restart after these commands
                                             // ('b', 'B') never brings the key back
  std::map<char, int> longRestartMs;         // the restart after this command keeps the key
                                             // away (or silent) this long instead
  std::map<char, std::vector<int>> dropNth;  // the nth command of a letter (counted from 1 since
                                             // these faults were set) gets no answer
  // When not empty, the faults above (but dropNth) touch only these commands: the nth of a
  // letter, counted as for dropNth. A letter missing here is never touched.
  std::map<char, std::vector<int>> onlyNth;
};

struct KeyAction {
  enum class Kind { kSend, kRestart, kVanish };
  Kind kind = Kind::kSend;
  int delayMs = 0;           // before this action, counted from the previous one
  std::string bytes;         // kSend
  bool byteByByte = false;   // kSend
  bool reenumerate = false;  // kRestart: unplug and plug in again, else stay attached but silent
  bool comeBack = true;      // kRestart with reenumerate: plug in again at the end
  int downMs = 0;            // kRestart
  int gapMs = 0;             // kSend byteByByte: pause between the bytes
};

class KeyLogic {
 public:
  KeyLogic(KeyConfig config, KeyFaults faults);

  // Bytes the program wrote; returns what the key does in answer, in order.
  std::vector<KeyAction> receive(const uint8_t *data, size_t length);
  // The restart announced by a kRestart action is over: the key runs its new mode and answers
  // what reached it meanwhile (a key that stays attached keeps the host's bytes until then).
  std::vector<KeyAction> restartDone();
  void setFaults(KeyFaults faults) {
    m_faults = std::move(faults);
    m_letterCounts.clear();
  }

  // What it received: every command line (CR removed) in order, and every byte.
  const std::vector<std::string> &commands() const { return m_commands; }
  const std::string &receivedBytes() const { return m_received; }
  bool inBootloader() const { return m_bootloader; }
  bool restarting() const { return m_restarting; }
  uint16_t appVersion() const { return m_config.appVersion; }
  uint16_t appType() const { return m_config.appType; }
  // Challenges issued, and the verdict on each response checked (true: correct).
  int challengesIssued() const { return m_challengesIssued; }
  const std::vector<bool> &responseVerdicts() const { return m_verdicts; }
  // The image bytes of the last accepted 'p' command.
  const std::vector<uint8_t> &flashedImage() const { return m_flashed; }
  int flashWrites() const { return m_flashWrites; }
  bool idle() const { return m_idle; }

 private:
  void handleLine(const std::string &line, std::vector<KeyAction> &actions);
  void answerLine(const std::string &line, std::vector<KeyAction> &actions);
  std::string answer(const std::string &line, bool refuse, bool &restart, bool &restartToBootloader);
  std::string versionReply() const;
  std::string challengeReply();
  bool checkResponse(const std::string &line);
  bool acceptImage(const std::string &digits);
  bool reenumerates() const;
  bool issuesChallenges() const;

  KeyConfig m_config;
  KeyFaults m_faults;
  std::mt19937_64 m_random;
  std::string m_line;
  bool m_bootloader = false;
  bool m_restarting = false;
  bool m_restartReenumerates = false;
  std::vector<std::string> m_heldLines;
  std::vector<KeyAction> m_lateReplies;
  std::map<char, int> m_letterCounts;
  bool m_pendingBootloader = false;
  bool m_vanished = false;
  bool m_idle = false;
  std::optional<std::array<uint8_t, 64>> m_challenge;
  int m_challengesIssued = 0;
  std::vector<bool> m_verdicts;
  std::vector<uint8_t> m_flashed;
  int m_flashWrites = 0;
  std::vector<std::string> m_commands;
  std::string m_received;
};

}  // namespace keysim
