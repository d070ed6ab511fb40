// A second output fade that starts while a first one runs: an oversampling
// change during a tone load, a patch load during an oversampling change. The
// output takes over from the gain the first fade has reached, so no sample
// steps further than the held chord itself does.

#include <ostream>
#include <string>
#include <vector>

#include "DocumentTestSupport.h"
#include "core/ParamIndex.h"
#include "documents/DocumentApplier.h"
#include "documents/PatchDocument.h"

namespace odl::test
{
namespace
{

struct OverlapCase
{
  const char* name;
  bool toneLoadFirst; // a tone load, then an oversampling change; else an oversampling change, then a patch load
  int secondAfterMs;  // when the second fade starts, after the first
};

void PrintTo(const OverlapCase& c, std::ostream* os)
{
  *os << c.name;
}

class OverlappingFades : public ::testing::TestWithParam<OverlapCase>
{
};

TEST_P(OverlappingFades, NoSampleStepsFurtherThanTheHeldChord)
{
  const OverlapCase& c = GetParam();
  auto plug = DocumentOndrel::Make();
  // A chord through a closed filter: loud, but smooth from sample to sample,
  // so that a gain that jumps would stand out.
  plug->SetPlain(kUpperTone + kToneVcfCutoff, 300.0);
  plug->OnParamReset(iplug::kReset);
  plug->OnReset();
  const nlohmann::json sound = BuildPatchDocument(*plug);
  std::vector<double> left, right, l, r;
  const int block = 48; // 1 ms
  auto render = [&](int ms)
  {
    for (int i = 0; i < ms; ++i)
    {
      plug->Render(block, l, r);
      left.insert(left.end(), l.begin(), l.end());
      right.insert(right.end(), r.begin(), r.end());
    }
  };
  for (int note : {48, 55, 60, 64, 67, 72})
    plug->Note(true, note);
  render(500);
  const size_t held = left.size();
  const std::vector<double> heldL(left.end() - 9600, left.end()), heldR(right.end() - 9600, right.end());
  const double normal = MaxStep(heldL, heldR);
  ASSERT_GT(Peak(heldL), 10.0 * normal) << "the chord should sound, smoothly";

  nlohmann::json values = nlohmann::json::object();
  auto changeOversampling = [&]
  {
    plug->SetPlain(kOversampling, plug->Plain(kOversampling) == 0.0 ? 2.0 : 0.0); // as the page sets it
    plug->OnParamChange(kOversampling, iplug::kUI, -1);
  };
  if (c.toneLoadFirst)
    LoadToneDocument(*plug, sound, false, false, values);
  else
    changeOversampling();
  render(c.secondAfterMs);
  if (c.toneLoadFirst)
    changeOversampling();
  else
    LoadPatchDocument(*plug, sound, values);
  render(150);

  const std::vector<double> afterL(left.begin() + static_cast<long>(held) - 1, left.end());
  const std::vector<double> afterR(right.begin() + static_cast<long>(held) - 1, right.end());
  EXPECT_LE(MaxStep(afterL, afterR), normal) << "largest step of the held chord " << normal;
}

// A tone load fades for 20 ms (down 5, silent 10, up 5), an oversampling
// change and a patch load for 40 ms (down 10, silent 20, up 10). The
// oversampling change starts on the tone load's way down, in its silence and
// on its way back; the patch load on the oversampling change's way down (in
// its silence the new factor silences the voices, and nothing is left to
// step).
INSTANTIATE_TEST_SUITE_P(Cases, OverlappingFades,
                         ::testing::Values(OverlapCase{"OversamplingChange2msIntoAToneLoad", true, 2},
                                           OverlapCase{"OversamplingChange5msIntoAToneLoad", true, 5},
                                           OverlapCase{"OversamplingChange10msIntoAToneLoad", true, 10},
                                           OverlapCase{"OversamplingChange16msIntoAToneLoad", true, 16},
                                           OverlapCase{"PatchLoad2msIntoAnOversamplingChange", false, 2},
                                           OverlapCase{"PatchLoad5msIntoAnOversamplingChange", false, 5},
                                           OverlapCase{"PatchLoad9msIntoAnOversamplingChange", false, 9}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace odl::test
