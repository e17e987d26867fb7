/*
 * Prints the fleet's results, either as JSON objects through JsonEmit or as text lines in the
 * run's language. It covers the listing of found keys with what would be done to each, one result
 * line per finished key, and a closing count with a table. The "result" object and each summary
 * entry are both built by ResultFields, so they carry the same fields. Outcome words and versions
 * stay untranslated for scripts, while headings and reasons go through ShownText.
 */
#include "app/console/fleet_report.h"
#include "language/catalogue.h"

#include <cstring>

#include <cstdio>
#include <string>

#include "app/console/json_events.h"

namespace {

using nlohmann::json;

std::string Field(const json &event, const char *name) {
  if (!event.is_object()) return std::string();
  auto found = event.find(name);
  return found != event.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The tick difference is rounded to the nearest second, so 1499 ms gives 1 and 1500 gives 2.
// Unsigned subtraction keeps it right across the tick counter's wrap, and a key whose run has not
// ended gives 0.
long Seconds(const FleetKey &key) {
  DWORD end = key.ended ? key.endTick : key.startTick;
  return static_cast<long>((end - key.startTick + 500) / 1000);
}

// A key's result as the "result" object and the summary's entries have it.
json ResultFields(const FleetKey &key) {
  FleetOutcome result = FleetOutcomeOf(key);
  return {{"serial", key.serial},
          {"com", key.com},
          {"outcome", result.outcome},
          {"reason", result.reason},
          {"before", FleetVersionBefore(key)},
          {"after", FleetVersionAfter(key)},
          {"seconds", Seconds(key)},
          {"key_may_be_in_bootloader", result.keyMayBeInBootloader}};
}

// The pointer belongs to text, so it is used only within the same statement as that string.
const char *Shown(const std::string &text) { return text.empty() ? "-" : text.c_str(); }

// What the console would do with the key, in the console's words where the window's speak of
// its button.
std::string WhatWouldBeDone(const FleetKey &key, const std::string &imageVersion) {
  const json &seen = key.situation;
  if (!seen.is_object()) {
    std::string text = Field(key.outcome, "text");
    return text.empty() ? N_("The key did not answer in time.") : text;
  }
  std::string situation = Field(seen, "situation");
  if (situation == "updatable")
    return std::string(N_("Would be updated to ")) + imageVersion + " (vurova2-console --serial " + key.name + ")";
  if (situation == "in_bootloader")
    return std::string(N_("In its bootloader after an update that did not finish: would be repaired with ")) +
           imageVersion;
  if (situation == "up_to_date") return N_("Up to date: nothing to do");
  return Field(seen, "status");
}

// The same in the run's language: its fixed start translated, a status the child gave as well.
std::string ShownWhatWouldBeDone(const FleetKey &key, const std::string &imageVersion) {
  std::string text = WhatWouldBeDone(key, imageVersion);
  for (const char *start : {N_("Would be updated to "),
                            N_("In its bootloader after an update that did not finish: would be repaired with ")}) {
    if (text.rfind(start, 0) == 0) return ShownText(start) + text.substr(std::strlen(start));
  }
  return ShownText(text.c_str());
}

}  // namespace

void PrintKeyList(const std::vector<FleetKey> &keys, const std::string &imageVersion, bool asJson) {
  for (const FleetKey &key : keys) {
    const json &seen = key.situation;
    if (asJson) {
      // Only the listed fields that the situation actually has are copied; a key with no situation
      // object is reported as not_found with the text of what would be done.
      nlohmann::json event = {{"event", "key"}, {"serial", key.serial}, {"com", key.com}, {"instance", key.instance}};
      for (const char *name : {"device", "situation", "status", "update_offered", "bootloader", "firmware",
                               "firmware_version", "app_type", "cause"}) {
        if (seen.is_object() && seen.contains(name)) event[name] = seen[name];
      }
      if (!seen.is_object()) {
        event["situation"] = "not_found";
        event["status"] = WhatWouldBeDone(key, imageVersion);
      }
      JsonEmit(event);
      continue;
    }
    std::printf("COM %d  %s  %s  %s\n", key.com,
                key.serial.empty() ? ShownText(N_("(no serial number)")).c_str() : key.serial.c_str(),
                Shown(Field(seen, "device")), key.instance.c_str());
    if (seen.is_object() && seen.contains("bootloader"))
      std::printf("  %s\n  %s\n", ShownText(Field(seen, "bootloader").c_str()).c_str(),
                  ShownText(Field(seen, "firmware").c_str()).c_str());
    std::printf("  %s\n", ShownWhatWouldBeDone(key, imageVersion).c_str());
  }
  std::fflush(stdout);
}

void PrintKeyResult(const FleetKey &key, bool asJson) {
  FleetOutcome result = FleetOutcomeOf(key);
  if (asJson) {
    json event = ResultFields(key);
    event["event"] = "result";
    JsonEmit(event);
    return;
  }
  std::string before = FleetVersionBefore(key), after = FleetVersionAfter(key);
  std::printf("%s: %s", key.name.c_str(), result.outcome.c_str());
  if (!before.empty() || !after.empty()) std::printf(" (%s -> %s)", Shown(before), Shown(after));
  std::printf(" in %ld s", Seconds(key));
  if (!result.reason.empty()) std::printf(": %s", ShownText(result.reason.c_str()).c_str());
  std::printf("\n");
  std::fflush(stdout);
}

void PrintFleetSummary(const std::vector<FleetKey> &keys, bool asJson) {
  // A good outcome counts as updated or up to date; the rest make up the "not" figure.
  int good = 0;
  for (const FleetKey &key : keys)
    if (FleetOutcomeOf(key).good) ++good;
  if (asJson) {
    nlohmann::json list = nlohmann::json::array();
    for (const FleetKey &key : keys) list.push_back(ResultFields(key));
    JsonEmit(
        {{"event", "summary"}, {"keys", list}, {"good", good}, {"not_good", static_cast<int>(keys.size()) - good}});
    return;
  }
  int count = static_cast<int>(keys.size());
  char line[200];
  // The plural form is chosen by count, and snprintf cuts a translated line longer than 199
  // characters.
  std::snprintf(
      line, sizeof line,
      PluralText(count, NP_("%d key: %d updated or up to date, %d not", "%d keys: %d updated or up to date, %d not")),
      count, good, count - good);
  std::printf("\n%s\n", ShownText(line).c_str());
  // The table is printed only when there is at least one key.
  if (keys.empty()) return;
  // The outcome and versions stay as scripts read them; the headings and reasons are for people.
  std::printf("%-20s %5s  %-14s %-8s %-8s %6s  %s\n", ShownText(N_("Key")).c_str(), "COM",
              ShownText(N_("Outcome")).c_str(), ShownText(N_("Before")).c_str(), ShownText(N_("After")).c_str(),
              ShownText(N_("Time")).c_str(), ShownText(N_("Reason")).c_str());
  for (const FleetKey &key : keys) {
    FleetOutcome result = FleetOutcomeOf(key);
    std::string reason = ShownText(result.reason.c_str());
    // The bootloader note stands alone when there is no reason; otherwise it follows the reason in
    // parentheses.
    if (result.keyMayBeInBootloader)
      reason += ShownText(reason.empty() ? N_("may be in its bootloader") : N_(" (may be in its bootloader)"));
    std::printf("%-20s %5d  %-14s %-8s %-8s %4ld s%s%s\n", key.name.c_str(), key.com, result.outcome.c_str(),
                Shown(FleetVersionBefore(key)), Shown(FleetVersionAfter(key)), Seconds(key), reason.empty() ? "" : "  ",
                reason.c_str());
  }
  std::fflush(stdout);
}
