/*
 * Turns what a child console reported about one key (its exit code, its first and last situations,
 * and its outcome object) into the outcome word, reason and flags the reports use, plus the
 * firmware versions before and after. A missing or wrongly typed field reads as empty or false, so
 * even a partial report yields an outcome.
 */
#include "app/console/fleet_key.h"

#include "app/console/exit_codes.h"

namespace {

// "" when event is not an object, lacks name, or holds a value that is not a string there.
std::string Field(const nlohmann::json &event, const char *name) {
  if (!event.is_object()) return std::string();
  auto found = event.find(name);
  return found != event.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool Flag(const nlohmann::json &event, const char *name) {
  if (!event.is_object()) return false;
  auto found = event.find(name);
  return found != event.end() && found->is_boolean() && found->get<bool>();
}

}  // namespace

// The exit code picks the case, and within EXIT_DONE the outcome event decides: "completed" gives
// updated, "already_updated" or a last situation of "up_to_date" gives up_to_date, and anything
// else gives update_offered, which is --no-update's success.
FleetOutcome FleetOutcomeOf(const FleetKey &key) {
  FleetOutcome result;
  std::string event = Field(key.outcome, "event");
  std::string situation = Field(key.situation, "situation");
  switch (key.exitCode) {
    case EXIT_DONE:
      result.good = true;
      if (event == "completed") {
        result.outcome = "updated";
      } else if (event == "already_updated" || situation == "up_to_date") {
        result.outcome = "up_to_date";
      } else {
        result.outcome = "update_offered";
      }
      result.reason = event == "already_updated" ? Field(key.outcome, "reason") : "";
      break;
    case EXIT_UPDATE_FAILED:
      result.outcome = "failed";
      result.reason = Field(key.outcome, "reason");
      // A failure with no reason falls back to the child's text.
      if (result.reason.empty()) result.reason = Field(key.outcome, "text");
      result.keyMayBeInBootloader = Flag(key.outcome, "key_may_be_in_bootloader");
      break;
    case EXIT_NO_SINGLE_KEY:
      result.outcome = "not_found";
      result.reason = Field(key.outcome, "text");
      break;
    case EXIT_CANNOT_UPDATE:
      result.outcome = "other_type";
      result.reason = Field(key.situation, "status");
      break;
    case EXIT_KEY_NOT_USABLE:
      result.outcome = "not_usable";
      result.reason = Field(key.situation, "status");
      break;
    case EXIT_STOPPED:
      result.outcome = "stopped";
      result.reason = Field(key.outcome, "text");
      result.keyMayBeInBootloader = Flag(key.outcome, "key_may_be_in_bootloader");
      break;
    default:
      // A stop that came before the child could take it ends the child as the event does by
      // default (whatever code the system gives that): it had not even started its log, let
      // alone opened its key.
      if (key.stopAsked && !key.saidStart) {
        result.outcome = "stopped";
        result.reason = "Stopped before the key was opened";
        break;
      }
      result.outcome = "failed";
      // A usage error carries the child's message; any other code is reported with its number, so
      // exit code 5 reads "... ended with code 5".
      result.reason = event == "usage_error" ? Field(key.outcome, "message")
                                             : "vurova2-console ended with code " + std::to_string(key.exitCode);
      break;
  }
  return result;
}

std::string FleetVersionBefore(const FleetKey &key) { return Field(key.firstSituation, "firmware_version"); }

// A completed update reports its new version. Any other success leaves the firmware unchanged, so
// the version found stands; every other result gives "".
std::string FleetVersionAfter(const FleetKey &key) {
  if (Field(key.outcome, "event") == "completed") return Field(key.outcome, "firmware_version");
  return key.exitCode == EXIT_DONE ? FleetVersionBefore(key) : std::string();
}
