// Every device code of every parameter the MKS-80 maps survives the program:
// a code received from the device settles on one value, and that value goes
// back to the device as one code which stays the same after the sound is saved
// as a patch document or as the host's state and loaded again. Codes the
// device may send that mean the same setting (the percent kind's 101..127, the
// codes of a run of equal values on a panel curve) settle on one code; codes
// the program sends are kept as they are.

#include <array>
#include <string>
#include <vector>

#include "DocumentTestSupport.h"
#include "core/ParamRangeTable.h"
#include "documents/DocumentApplier.h"
#include "documents/DocumentKeys.h"
#include "documents/PatchDocument.h"
#include "hwlink/Mks80Builders.h"
#include "hwlink/Mks80ParamTables.h"
#include "platform/IPlugByteChunk.h"

namespace odl::test
{
namespace
{

struct MappedParam
{
  int index;
  hwlink::Mks80Decode decode;
};

struct TableCase
{
  const char* name;
  std::vector<MappedParam> params;
};

void PrintTo(const TableCase& c, std::ostream* os)
{
  *os << c.name;
}

std::vector<MappedParam> ToneRows(int offset)
{
  std::vector<MappedParam> out;
  for (const auto& row : hwlink::Mks80ToneParamTable)
    if (row.paramIdx >= 0 && row.decode)
      out.push_back({row.paramIdx + offset, row.decode});
  return out;
}

std::vector<MappedParam> PatchRows(bool lower)
{
  std::vector<MappedParam> out;
  for (const auto& row : hwlink::Mks80PatchParamTable)
    if (row.paramIdx >= 0 && row.decode)
      out.push_back({lower && hwlink::HasLowerPatchCopy(row.paramIdx) ? row.paramIdx + hwlink::kMks80LowerPatchOffset
                                                                      : row.paramIdx,
                     row.decode});
  return out;
}

std::vector<MappedParam> ExtraRows()
{
  std::vector<MappedParam> out;
  for (const auto& row : hwlink::Mks80ExtraParamTable)
    if (row.paramIdx >= 0 && row.decode)
      out.push_back({row.paramIdx, row.decode});
  return out;
}

// The code the program sends for a parameter now (its IPR's value byte).
int SentCode(DocumentOndrel& plug, int index)
{
  std::array<uint8_t, 16> bytes{};
  const int32_t n = hwlink::BuildIpr(index, 0, &PluginParamValueGetter, &plug, bytes.data(), 16);
  EXPECT_EQ(n, 10) << "index " << index;
  return n == 10 ? bytes[8] : -1;
}

bool StoredInDocuments(int index)
{
  for (int r = 0; r < kPatchParamKeyCount; ++r)
    if (kPatchParamKeyTable[r].index == index)
      return true;
  for (int r = 0; r < kToneParamKeyCount; ++r)
    if (kToneParamKeyTable[r].index == index || kToneParamKeyTable[r].index + kLowerToneKeyOffset == index)
      return true;
  return false;
}

std::string Name(const DocumentOndrel& plug, int index)
{
  return std::string(plug.GetParam(index)->GetName()) + " (" + std::to_string(index) + ")";
}

class DeviceCodeRoundTrip : public ::testing::TestWithParam<TableCase>
{
};

TEST_P(DeviceCodeRoundTrip, EveryCodeSettlesOnOneCodeThatSavingAndLoadingKeep)
{
  const auto& params = GetParam().params;
  ASSERT_FALSE(params.empty());
  auto received = DocumentOndrel::Make();
  auto fromDocument = DocumentOndrel::Make();
  auto fromState = DocumentOndrel::Make();
  auto again = DocumentOndrel::Make();
  for (int code = 0; code < 128; ++code)
  {
    // The device's code arrives as the idle tick applies it.
    for (const MappedParam& p : params)
      received->SetParameterValue(p.index, p.decode(static_cast<uint8_t>(code)));

    const std::string text = PatchDocumentText(BuildPatchDocument(*received));
    nlohmann::json values;
    LoadPatchDocument(*fromDocument, nlohmann::json::parse(text), values);

    iplug::IByteChunk chunk;
    ASSERT_TRUE(received->SerializeState(chunk));
    ASSERT_GT(fromState->UnserializeState(chunk, 0), 0);

    for (const MappedParam& p : params)
    {
      const int sent = SentCode(*received, p.index);
      // The code sent is one the same parameter keeps when it arrives.
      again->SetParameterValue(p.index, p.decode(static_cast<uint8_t>(sent)));
      EXPECT_EQ(SentCode(*again, p.index), sent) << Name(*received, p.index) << ", code " << code;
      EXPECT_EQ(SentCode(*fromState, p.index), sent) << Name(*received, p.index) << ", code " << code;
      if (!StoredInDocuments(p.index))
        continue;
      EXPECT_EQ(SentCode(*fromDocument, p.index), sent) << Name(*received, p.index) << ", code " << code;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, DeviceCodeRoundTrip,
                         ::testing::Values(TableCase{"UpperTone", ToneRows(0)},
                                           TableCase{"LowerTone", ToneRows(hwlink::kMks80LowerToneOffset)},
                                           TableCase{"UpperPatch", PatchRows(false)},
                                           TableCase{"LowerPatch", PatchRows(true)}, TableCase{"Globals", ExtraRows()}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace odl::test
