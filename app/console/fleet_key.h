// What the console knows of one key while it handles several: who the key is, the child console
// working on it, and what that child said.
#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "win32/types.h"

struct ChildConsole;

struct FleetKey {
  std::string instance;  // the device instance id: the key's identity on this computer
  std::string serial;    // its USB serial number, "" when it has none
  int com = 0;
  std::string name;  // the serial number, or "COM n" for a key without one: every line names it
  ChildConsole *child = nullptr;
  bool running = false;
  bool ended = false;
  bool absentSinceEnd = false;  // left the bus after its run ended: a failed key may be taken again
  // The child has found its key: before, it says only what a console without a key says (its
  // welcome, "please connect a key"), which is not passed on.
  bool keyFound = false;
  bool stopAsked = false;  // a stop was forwarded to its child
  bool saidStart = false;  // its "start" object came: it takes stop requests from then on
  DWORD startTick = 0;
  DWORD endTick = 0;
  int exitCode = -1;
  nlohmann::json firstSituation;  // the key as it was found
  nlohmann::json situation;       // the last situation the child showed
  nlohmann::json outcome;         // completed, already_updated, failed, gave_up, stopped or usage_error
};

// What became of a key: "updated", "up_to_date", "update_offered" (--no-update), "other_type",
// "not_usable", "not_found", "failed" or "stopped"; with the reason a person reads.
struct FleetOutcome {
  std::string outcome;
  std::string reason;
  bool good = false;                  // updated, up to date, or (only looking) ready to update
  bool keyMayBeInBootloader = false;  // stopped or failed after the key began to take the image
};

FleetOutcome FleetOutcomeOf(const FleetKey &key);
// The firmware version the key had when found, and after its update ("" when unknown).
std::string FleetVersionBefore(const FleetKey &key);
std::string FleetVersionAfter(const FleetKey &key);
