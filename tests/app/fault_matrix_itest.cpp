// The fault matrix, one process per step of the update so the steps run side by side: each
// fault the simulated key can play at that step ends in an outcome the cell allows, never in
// "Update completed!!" for a key that does not run the new image, within the update
// sequence's budgets, and with the worker back at polling. Each cell is printed as one
// "MATRIX|" line, from which scripts/fault_matrix_table.py builds the table of
// docs/reliability.md.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/fault_matrix.h"

namespace {

class FaultMatrix : public ::testing::TestWithParam<size_t> {};

TEST_P(FaultMatrix, EveryFaultAtThisStepEndsAsTheCellAllows) {
  const matrix::Step &step = matrix::Steps()[GetParam()];
  matrix::MatrixRig rig;
  for (matrix::Fault fault : matrix::FaultsFor(step)) {
    matrix::Expected expected = matrix::ExpectedOf(step, fault);
    matrix::Observed observed = rig.run(step, fault);
    std::string why;
    bool ok = matrix::Matches(expected, observed, &why);
    std::string expectedText;
    for (matrix::Outcome outcome : expected.outcomes) {
      if (!expectedText.empty()) expectedText += " or ";
      expectedText += matrix::Describe(outcome, outcome == matrix::Outcome::kFailed ? expected.reason : "",
                                       expected.outcomes.size() == 1 ? expected.detail : "");
    }
    std::printf("MATRIX|%s|%s|%s|%s|%.1f|%s\n", step.name, matrix::FaultName(fault), expectedText.c_str(),
                matrix::Describe(observed.outcome, observed.reason, observed.detail).c_str(), observed.seconds,
                ok ? "ok" : why.c_str());
    std::fflush(stdout);
    EXPECT_TRUE(ok) << step.name << " x " << matrix::FaultName(fault) << ": " << why << "; expected " << expectedText
                    << ", observed " << matrix::Describe(observed.outcome, observed.reason, observed.detail) << " in "
                    << observed.seconds << " s\n"
                    << observed.trace;
  }
}

std::string StepTestName(const ::testing::TestParamInfo<size_t> &info) {
  std::string name;
  for (const char *c = matrix::Steps()[info.param].name; *c != '\0'; ++c) {
    if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')) name += *c;
  }
  char letter[8];
  std::snprintf(letter, sizeof letter, "_%02X", static_cast<unsigned char>(matrix::Steps()[info.param].letter));
  return std::to_string(info.param) + "_" + name + letter;
}

INSTANTIATE_TEST_SUITE_P(Steps, FaultMatrix, ::testing::Range<size_t>(0, matrix::Steps().size()), StepTestName);

}  // namespace
