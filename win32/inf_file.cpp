/*
 * Turns INF text into pairs of device description and hardware id. ReadSections cuts the text into
 * lines, drops ';' comments outside quotes and the surrounding blanks, and files each line under
 * the lower-cased name of the latest [section] header. InfParseDevices then builds a token table
 * from [Strings], follows each [Manufacturer] entry to its models sections, including the
 * decorated ones, and emits one record per non-empty hardware or compatible id. InfReadText and
 * InfReadDevices put a size-bounded file read in front of the parse, and DriverStoreFolder takes
 * the store path from a test seam, else a fixed default.
 */
#include "win32/inf_file.h"

#include <fcntl.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>

#include "win32/bounded_file.h"
#include "win32/test_seams.h"

namespace win32impl {
namespace {

// Section and key names compare without case, as the setup services compare them.
std::string Lower(std::string text) {
  // The cast to unsigned char matters because tolower of a negative char is undefined.
  for (char &c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Trim(const std::string &text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(" \t\r");
  // "  ab \r" gives first 2 and last 3, so "ab".
  return text.substr(first, last - first + 1);
}

std::string Unquote(const std::string &text) {
  std::string value = Trim(text);
  // Only one pair is removed, and only when both ends are quotes; a lone quote stays.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return value;
}

// A ';' outside double quotes starts a comment.
std::string WithoutComment(const std::string &line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    // There is no escape for a quote, so each '"' flips the state: in a"b;c"d the ';' is kept.
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ';' && !quoted) return line.substr(0, i);
  }
  return line;
}

std::vector<std::string> SplitCommas(const std::string &text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    // An empty text yields one empty part, and "a,,b" yields "a", "" and "b"; callers skip the
    // empty ones.
    parts.push_back(Trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (comma == std::string::npos) return parts;
    start = comma + 1;
  }
}

using Sections = std::map<std::string, std::vector<std::string>>;  // lower-case name -> lines

Sections ReadSections(const std::string &text) {
  Sections sections;
  std::vector<std::string> *current = nullptr;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(WithoutComment(text.substr(start, end - start)));
    start = end + 1;
    if (line.empty()) continue;
    // A header without ']' sets current to null, so its lines are dropped until the next valid
    // header. A header repeated under any case appends to the same section, since map operator[]
    // finds the existing entry.
    if (line.front() == '[') {
      size_t close = line.find(']');
      current = close == std::string::npos ? nullptr : &sections[Lower(Trim(line.substr(1, close - 1)))];
      continue;
    }
    // Lines before the first header belong to no section and are lost.
    if (current != nullptr) current->push_back(line);
  }
  return sections;
}

// %Token% resolved from [Strings]; an unknown token stays as written.
std::string Resolve(const std::string &value, const std::map<std::string, std::string> &strings) {
  std::string text = Unquote(value);
  // Only a whole value of the form %Name% is replaced; "%A% x" stays as written.
  if (text.size() >= 2 && text.front() == '%' && text.back() == '%') {
    auto found = strings.find(Lower(text.substr(1, text.size() - 2)));
    if (found != strings.end()) return found->second;
  }
  return text;
}

}  // namespace

int InfParseDevices(const std::string &text, std::vector<InfDevice> *devices) {
  if (devices == nullptr) return -1;
  devices->clear();
  Sections sections = ReadSections(text);
  auto manufacturer = sections.find("manufacturer");
  if (manufacturer == sections.end()) return -1;

  std::map<std::string, std::string> strings;
  // Indexing inserts an empty [strings] entry when the file has none; std::map keeps the
  // manufacturer iterator valid across that insert.
  for (const std::string &line : sections["strings"]) {
    size_t equals = line.find('=');
    // For a repeated key, the later line wins.
    if (equals != std::string::npos) strings[Lower(Trim(line.substr(0, equals)))] = Unquote(line.substr(equals + 1));
  }
  for (const std::string &line : manufacturer->second) {
    size_t equals = line.find('=');
    // The part left of '=' (the manufacturer's name) is never used.
    if (equals == std::string::npos) continue;
    std::vector<std::string> models = SplitCommas(line.substr(equals + 1));
    if (models.empty() || models[0].empty()) continue;
    // "Models,NTx86,NTamd64" means the sections Models, Models.NTx86 and Models.NTamd64.
    std::vector<std::string> names = {models[0]};
    // "Models,NTamd64" gives the names Models and Models.NTamd64.
    for (size_t i = 1; i < models.size(); ++i) {
      if (!models[i].empty()) names.push_back(models[0] + "." + models[i]);
    }
    for (const std::string &name : names) {
      auto section = sections.find(Lower(name));
      if (section == sections.end()) continue;
      for (const std::string &model : section->second) {
        size_t modelEquals = model.find('=');
        if (modelEquals == std::string::npos) continue;
        // fields[0] is the install section, which is why the loop below starts at 1.
        std::vector<std::string> fields = SplitCommas(model.substr(modelEquals + 1));
        // install section, hardware id, compatible ids...
        for (size_t i = 1; i < fields.size(); ++i) {
          // A quoted empty id ("") is as empty as a missing one.
          std::string hardwareId = Unquote(fields[i]);
          if (hardwareId.empty()) continue;
          // "%Dev% = Inst, USB\VID_1209&PID_0007, USB\Class_02" gives two records with the same
          // resolved description.
          devices->push_back({Resolve(model.substr(0, modelEquals), strings), hardwareId});
        }
      }
    }
  }
  return 0;
}

bool InfReadText(const char *path, std::string *text) {
  if (path == nullptr || text == nullptr) {
    errno = EINVAL;
    return false;
  }
  return ReadBoundedFile(AT_FDCWD, path, kMaxInfFileSize, text);
}

int InfReadDevices(const char *path, std::vector<InfDevice> *devices) {
  if (path == nullptr || devices == nullptr) return -1;
  std::string text;
  // -2 keeps a read failure apart from the parser's -1 (no [Manufacturer]).
  if (!InfReadText(path, &text)) return -2;
  return InfParseDevices(text, devices);
}

std::string DriverStoreFolder() {
  const char *store = TestSeamValue(TestSeam::kDriverStore);
  // An empty seam value counts as unset, so the default path is used.
  return store != nullptr && store[0] != '\0' ? store : "/var/lib/vurova2/driver-store";
}

}  // namespace win32impl
