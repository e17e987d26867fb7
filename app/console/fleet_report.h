// What the console prints about several keys: the list (--list), each key's result as its run
// ends, and the summary at the end of --all and --station.
#pragma once
#include <string>
#include <vector>

#include "app/console/fleet_key.h"

// --list: one block of lines per key, or with json one "key" object per key. imageVersion is the
// carried firmware's ("1.46"), for what would be done.
void PrintKeyList(const std::vector<FleetKey> &keys, const std::string &imageVersion, bool json);
// One key's result, when its child has ended.
void PrintKeyResult(const FleetKey &key, bool json);
// The table (or a "summary" object) of every key taken.
void PrintFleetSummary(const std::vector<FleetKey> &keys, bool json);
