// The fault matrix: every step of an update as the key sees it, crossed with every fault the
// simulated key can play, each cell with the outcomes it may end in. MatrixRig runs a cell end
// to end (probe, update run, back to polling) against the running update worker.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialog_double.h"
#include "keysim/simulated_key.h"

namespace matrix {

enum class Fault {
  kNone,
  kNoAnswer,
  kErrorAnswer,
  kGarbageBefore,
  kGarbageInstead,
  kSplit,
  kLate,  // a command's reply after its wait ended; a restart's return after its budget
  kVanish,
  kStayAway,  // a restart that never brings the key back
  // The key answers after its restart to the application, but did not take the image:
  kBootloaderAgain,  // it restarts into its bootloader again
  kOldVersion,       // it comes back with its old version
};

struct Step {
  const char *name;
  char letter;  // the command, or the command whose restart this is
  int nth;      // which of the key's commands of that letter: the probe's from plug-in, the others
                // from the run's start
  bool restart;
  bool staysAttached = false;  // a restart of a key that stays on the bus, silent while it restarts
};

// The outcome of one run as the dialog sees it.
enum class Outcome { kNotOffered, kCompleted, kFailed };

struct Expected {
  std::vector<Outcome> outcomes;  // more than one where a stale reply races the next wait
  std::string reason;             // for kFailed
  std::string detail;             // a list line the run must show; empty: not checked
};

struct Observed {
  Outcome outcome = Outcome::kNotOffered;
  int messages = 0;  // outcome messages the dialog got
  std::string reason;
  std::string detail;  // the engine's last error line, or the caution line of a success
  std::string failLine;  // the line under the failed status: the run's last step and its error
  double seconds = 0;  // from the request to the worker's return to polling
  bool keyRunsImage = false;
  bool backAtPolling = false;
  std::string trace;  // the key's history and the dialog's list, to tell a failing cell's story
};

const std::vector<Step> &Steps();
const std::vector<Fault> &FaultsFor(const Step &step);
const char *FaultName(Fault fault);
const char *OutcomeName(Outcome outcome);
Expected ExpectedOf(const Step &step, Fault fault);
// What the key does: its faults set for that one step (the probe's at plug-in, the others once
// the probe has succeeded).
keysim::KeyFaults KeyFaultsOf(const Step &step, Fault fault);

// Shortened waits of the engine during the matrix, and the ceiling of one run: every budget of
// the update sequence at that scale, plus what the transport really spends.
constexpr uint32_t kTimeDivisor = 5;
double RunCeilingSeconds();

// Owns the device tree and the dialog double; the caller has started the logger with the
// dialog's window as list and the worker. One cell at a time.
class MatrixRig {
 public:
  MatrixRig();
  ~MatrixRig();
  DialogDouble &dialog() { return *m_dialog; }
  keysim::FakeDeviceTree &tree() { return *m_tree; }
  Observed run(const Step &step, Fault fault);

 private:
  std::string m_folder;
  std::unique_ptr<keysim::FakeDeviceTree> m_tree;
  std::unique_ptr<DialogDouble> m_dialog;
  int m_cells = 0;
};

// "outcome: reason / detail", as the table shows a cell.
std::string Describe(Outcome outcome, const std::string &reason, const std::string &detail);
// Whether the observation is one the cell allows, with the failed check when it is not.
bool Matches(const Expected &expected, const Observed &observed, std::string *why);

}  // namespace matrix
