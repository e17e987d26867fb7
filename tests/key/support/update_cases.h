// Keys and images the update tests share.
#pragma once
#include "keysim/key_logic.h"

namespace keytest {

// A key whose bootloader has major number 1 and that stays attached across restarts.
inline keysim::KeyConfig AttachedKey(int restartMs = 0) {
  keysim::KeyConfig config;
  config.bootloaderVersion = 0x1020;
  config.appVersion = 0x102C;
  config.appType = 129;
  config.hardwareType = 0x7;
  config.reenumerate = keysim::KeyConfig::Reenumerate::kNever;
  config.restartMs = restartMs;
  config.challengeSeed = 7;
  return config;
}

}  // namespace keytest
