/*
 * Keeps a process-wide table from device instance ids to COM numbers and DEVINST values, guarded
 * by one mutex. ComNamesFor gives unknown ids the lowest free numbers, and PresentComPorts joins
 * that table with the sysfs scan. Win32ReserveComNumber pins a chosen number to an id, also before
 * the id is first seen. Win32ResetComNumbers empties the maps but keeps the DEVINST counter, so a
 * DEVINST from before a reset never names another device.
 */
#include "win32/com_names.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "win32/kernel.h"
#include "win32/seams_comm.h"

namespace win32impl {
namespace {

struct Database {
  std::mutex lock;
  std::map<std::string, ComName> byId;
  std::set<int> usedNumbers;
  std::map<DEVINST, std::string> byDevInst;
  DEVINST nextDevInst = 1;  // never reused, not even after a reset
};

Database &Db() {
  // Allocated once and never deleted, so calls made while the process exits still find it.
  static auto *database = new Database();
  return *database;
}

// Walks the sorted set upward: with {1, 2, 4} the number goes 1, 2, 3 and stops at 4, giving 3.
// Returns 0 when every number up to kMaxComNumber is taken.
int LowestFreeNumber(const std::set<int> &used) {
  int number = 1;
  for (int taken : used) {
    if (taken > number) break;
    if (taken == number) ++number;
  }
  return number <= kMaxComNumber ? number : 0;
}

}  // namespace

std::vector<ComName> ComNamesFor(const std::vector<std::string> &instanceIds) {
  Database &db = Db();
  std::lock_guard<std::mutex> guard(db.lock);
  std::vector<std::string> newIds;
  for (const std::string &id : instanceIds) {
    if (db.byId.find(id) == db.byId.end()) newIds.push_back(id);
  }
  // Sorting and removing duplicates makes the numbers independent of the order and repetition of
  // ids in the request; an id listed twice gets one record.
  std::sort(newIds.begin(), newIds.end());
  newIds.erase(std::unique(newIds.begin(), newIds.end()), newIds.end());
  for (const std::string &id : newIds) {
    ComName name;
    name.comNumber = LowestFreeNumber(db.usedNumbers);
    name.devInst = db.nextDevInst++;
    // A record left with number 0 still gets a DEVINST and is kept, so later calls treat the id as
    // known and do not try again to number it.
    if (name.comNumber > 0) db.usedNumbers.insert(name.comNumber);
    db.byId[id] = name;
    db.byDevInst[name.devInst] = id;
  }
  std::vector<ComName> names;
  names.reserve(instanceIds.size());
  // operator[] inserts nothing here: every id was either known already or added above.
  for (const std::string &id : instanceIds) names.push_back(db.byId[id]);
  return names;
}

bool ComNameDeviceId(DEVINST devInst, std::string *instanceId) {
  Database &db = Db();
  std::lock_guard<std::mutex> guard(db.lock);
  auto found = db.byDevInst.find(devInst);
  if (found == db.byDevInst.end()) return false;
  *instanceId = found->second;
  return true;
}

std::vector<PresentPort> PresentComPorts() {
  std::vector<SysfsPort> ports = ScanSysfsPorts();
  std::vector<std::string> ids;
  ids.reserve(ports.size());
  for (const SysfsPort &port : ports) ids.push_back(port.instanceId);
  std::vector<ComName> names = ComNamesFor(ids);
  std::vector<PresentPort> present;
  for (size_t i = 0; i < ports.size(); ++i) {
    // Every number up to the limit is taken: such a port cannot be named, so it is not shown.
    if (names[i].comNumber <= 0) continue;
    present.push_back(PresentPort{std::move(ports[i]), names[i]});
  }
  return present;
}

bool FindPresentComPort(int comNumber, PresentPort *port) {
  if (comNumber <= 0) return false;
  for (PresentPort &present : PresentComPorts()) {
    if (present.name.comNumber == comNumber) {
      *port = std::move(present);
      return true;
    }
  }
  return false;
}

int ParseComName(const char *name) {
  if (name == nullptr) return 0;
  if (std::strncmp(name, "\\\\.\\", 4) == 0) name += 4;
  if ((name[0] != 'C' && name[0] != 'c') || (name[1] != 'O' && name[1] != 'o') || (name[2] != 'M' && name[2] != 'm'))
    return 0;
  const char *digits = name + 3;
  if (digits[0] < '1' || digits[0] > '9') return 0;
  int number = 0;
  for (const char *p = digits; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return 0;
    number = number * 10 + (*p - '0');
    if (number > kMaxComNumber) return 0;
  }
  return number;
}

}  // namespace win32impl

using namespace win32impl;

BOOL Win32ReserveComNumber(const char *deviceInstanceId, int comNumber) {
  if (deviceInstanceId == nullptr || deviceInstanceId[0] == '\0' || comNumber < 1 || comNumber > kMaxComNumber) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Database &db = Db();
  std::lock_guard<std::mutex> guard(db.lock);
  std::string id = deviceInstanceId;
  auto found = db.byId.find(id);
  // A number in use may only be reserved by the id that already holds it; reserving it again for
  // that id succeeds and changes nothing.
  if (db.usedNumbers.count(comNumber) != 0 && (found == db.byId.end() || found->second.comNumber != comNumber)) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (found == db.byId.end()) {
    ComName name;
    name.devInst = db.nextDevInst++;
    db.byDevInst[name.devInst] = id;
    found = db.byId.emplace(id, name).first;
  } else if (found->second.comNumber > 0) {
    db.usedNumbers.erase(found->second.comNumber);
  }
  found->second.comNumber = comNumber;
  db.usedNumbers.insert(comNumber);
  return TRUE;
}

void Win32ResetComNumbers() {
  Database &db = Db();
  std::lock_guard<std::mutex> guard(db.lock);
  db.byId.clear();
  db.usedNumbers.clear();
  db.byDevInst.clear();
}
