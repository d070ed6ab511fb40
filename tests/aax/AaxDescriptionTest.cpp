// The AAX description of both editions, read back from our description
// interface.

#include <gtest/gtest.h>

#include "RecordingCollection.h"
#include "aax/AaxDescription.h"
#include "tests/support/CaseName.h"

namespace odl::aax::test
{
namespace
{

// Stands in for both procedure pointers; the test only compares its address with what the
// descriptor recorded.
IAaxObject* NoObject()
{
  return nullptr;
}

// One edition's expected description; midiName is compared for the input node always, but for the
// output node only when midi is true.
struct EditionCase
{
  const char* name;
  Edition edition;
  std::vector<std::string> names;
  uint32_t category;
  StemFormat input;
  bool midi;
  std::string midiName;
  FourCC productId;
  FourCC plugInId;
  std::string effectId;
};

class AaxDescription : public ::testing::TestWithParam<EditionCase>
{
};

TEST_P(AaxDescription, DescribesTheEditionWithItsValues)
{
  const EditionCase& c = GetParam();
  // The recording collection keeps what each call stored, so the description is read back from its
  // fields.
  RecordingCollection collection;
  ASSERT_EQ(DescribeAaxEffect(&collection, c.edition, &NoObject, &NoObject), kSuccess);

  // Each edition registers exactly one effect, under its effect ID string.
  ASSERT_EQ(collection.mEffects.size(), 1u);
  EXPECT_EQ(collection.mEffects[0].first, c.effectId);
  const RecordingDescriptor& d = *collection.mEffects[0].second;
  EXPECT_EQ(d.mNames, c.names);
  // The same split names serve as both the effect's names and the package's names.
  EXPECT_EQ(collection.mPackageNames, c.names);
  EXPECT_EQ(d.mCategories, std::vector<uint32_t>{c.category});
  EXPECT_EQ(collection.mManufacturer, "Pellworth");
  EXPECT_EQ(collection.mVersion, 0x00010010u);
  EXPECT_EQ(d.Proc(ProcKind::EffectParameters), &NoObject);
  EXPECT_EQ(d.Proc(ProcKind::EffectGui), &NoObject);

  ASSERT_EQ(d.mSetups.size(), 1u);
  const PlugInSetup& s = d.mSetups[0];
  EXPECT_EQ(s.inputStemFormat, c.input);
  EXPECT_EQ(s.outputStemFormat, StemFormat::Stereo);
  EXPECT_TRUE(s.auxOutputStems.empty());
  EXPECT_EQ(s.needsInputMidi, c.midi);
  EXPECT_EQ(s.needsOutputMidi, c.midi);
  EXPECT_EQ(s.inputMidiNodeName, c.midiName);
  // Channel masks are 1 with MIDI and 0 without; the input node name is expected even without
  // MIDI, while the output node name is then expected empty.
  EXPECT_EQ(s.inputMidiChannelMask, c.midi ? 0x0001u : 0u);
  EXPECT_EQ(s.outputMidiNodeName, c.midi ? c.midiName : "");
  EXPECT_EQ(s.outputMidiChannelMask, c.midi ? 0x0001u : 0u);
  EXPECT_TRUE(s.needsTransport);
  EXPECT_TRUE(s.canBypass);
  EXPECT_EQ(s.manufacturerId, MakeFourCC('P', 'w', 't', 'h'));
  EXPECT_EQ(s.productId, c.productId);
  EXPECT_EQ(s.plugInId, c.plugInId);
  EXPECT_EQ(s.latency, 0);
  // The record's own defaults stay.
  EXPECT_FALSE(s.needsGlobalMidi);
  EXPECT_EQ(s.globalMidiNodeName, "GlobalMIDI");
  EXPECT_EQ(s.globalMidiEventMask, 0xFFFFu);
  EXPECT_EQ(s.meterCount, 0);
  EXPECT_FALSE(s.hasSideChainInput);
  EXPECT_EQ(s.audioSuiteId, MakeFourCC('n', 'o', 'n', 'e'));
  EXPECT_FALSE(s.useHostGeneratedGui);
  EXPECT_TRUE(s.allowMultiMono);
}

// Both editions take a stereo input and differ in names, category, MIDI and IDs; the effect
// edition expects category 0.
INSTANTIATE_TEST_SUITE_P(Editions, AaxDescription,
                         ::testing::Values(EditionCase{"Instrument",
                                                       Edition::Instrument,
                                                       {"Ondrel", "ODL"},
                                                       0x800,
                                                       StemFormat::Stereo,
                                                       true,
                                                       "Ondrel Midi",
                                                       MakeFourCC('O', 'D', 'L', '0'),
                                                       MakeFourCC('O', 'D', 'L', 'I'),
                                                       "com.pellworth.aax.Ondrel"},
                                           EditionCase{"Effect",
                                                       Edition::Effect,
                                                       {"Ondrel FX", "ODFX"},
                                                       0,
                                                       StemFormat::Stereo,
                                                       false,
                                                       "Ondrel FX Midi",
                                                       MakeFourCC('O', 'D', 'f', 'x'),
                                                       MakeFourCC('O', 'D', 'F', 'X'),
                                                       "com.pellworth.aax.Ondrel-FX"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a descriptor the call fails before anything is recorded, after exactly one request; a
// null collection gives the same code.
TEST(AaxDescriptionErrors, WithoutADescriptorNothingIsAdded)
{
  RecordingCollection collection;
  collection.mGiveDescriptors = false;
  EXPECT_EQ(DescribeAaxEffect(&collection, Edition::Instrument, &NoObject, &NoObject), -20004);
  EXPECT_EQ(collection.mDescriptorRequests, 1);
  EXPECT_TRUE(collection.mEffects.empty());
  EXPECT_TRUE(collection.mPackageNames.empty());
  EXPECT_EQ(collection.mManufacturer, "");
  EXPECT_EQ(collection.mVersion, 0u);
  EXPECT_EQ(DescribeAaxEffect(nullptr, Edition::Effect, &NoObject, &NoObject), -20004);
}

// A step that fails is reported in the result and keeps the effect out; the
// other steps still run.
class AaxDescriptionFailingStep : public ::testing::TestWithParam<const char*>
{
};

TEST_P(AaxDescriptionFailingStep, KeepsTheEffectOutAndReportsTheError)
{
  RecordingCollection collection;
  collection.mFailing = GetParam();
  EXPECT_NE(DescribeAaxEffect(&collection, Edition::Effect, &NoObject, &NoObject), kSuccess);
  EXPECT_TRUE(collection.mEffects.empty());
  // Unlike the missing-descriptor case, manufacturer and version are still expected: the failing
  // step only keeps the effect out.
  EXPECT_EQ(collection.mManufacturer, "Pellworth");
  EXPECT_EQ(collection.mVersion, 0x00010010u);
}

// Each value names the collection step made to fail, and ValueName turns it into the case name.
INSTANTIATE_TEST_SUITE_P(Steps, AaxDescriptionFailingStep,
                         ::testing::Values("AddName", "AddCategory", "DescribeSetup", "AddProcPtr"),
                         odl::test::ValueName());

TEST(AaxNames, SplitAtEachLineFeed)
{
  // Names split only at line feeds; a name without one stays whole.
  EXPECT_EQ(SplitNames("Ondrel"), std::vector<std::string>{"Ondrel"});
  EXPECT_EQ(SplitNames("Ondrel\nODL"), (std::vector<std::string>{"Ondrel", "ODL"}));
  EXPECT_EQ(SplitNames("A\nB\nC"), (std::vector<std::string>{"A", "B", "C"}));
}

TEST(AaxSetup, ExtraOutputBusesBecomeNamedAuxiliaryStems)
{
  std::vector<IOConfig> configs;
  int maxOut = 0;
  // "0-2.2.1" gives no inputs and three output buses of 2, 2 and 1 channels, so maxOut is 3, the
  // bus count here.
  ASSERT_TRUE(ParseIOConfigs("0-2.2.1", configs, maxOut));
  EXPECT_EQ(maxOut, 3);
  PlugInSetup setup;
  // Buses after the first become auxiliary stems named Output 2 and Output 3, with formats from
  // their channel counts: 2 gives stereo, 1 mono.
  FillAaxSetupInfo(0, configs[0], MakeFourCC('O', 'D', 'L', 'I'), setup, DescriptionValuesFor(Edition::Instrument));
  EXPECT_EQ(setup.inputStemFormat, StemFormat::Stereo); // no inputs: taken from output bus 0
  ASSERT_EQ(setup.auxOutputStems.size(), 2u);
  EXPECT_EQ(setup.auxOutputStems[0].name, "Output 2");
  EXPECT_EQ(setup.auxOutputStems[0].format, StemFormat::Stereo);
  EXPECT_EQ(setup.auxOutputStems[1].name, "Output 3");
  EXPECT_EQ(setup.auxOutputStems[1].format, StemFormat::Mono);

  ASSERT_TRUE(ParseIOConfigs("1-2 2-2", configs, maxOut));
  // configs is refilled, not appended to: after the earlier one-config parse, exactly two remain.
  ASSERT_EQ(configs.size(), 2u);
  FillAaxSetupInfo(0, configs[0], MakeFourCC('O', 'D', 'F', 'X'), setup, DescriptionValuesFor(Edition::Effect));
  // A one-channel input maps to a mono input stem.
  EXPECT_EQ(setup.inputStemFormat, StemFormat::Mono);
  // Each malformed text, from empty to a doubled dash, must be rejected; the streamed text names
  // the one that failed.
  for (const char* bad : {"", "2", "2-", "-2", "a-2", "2-2.", "2--2"})
    EXPECT_FALSE(ParseIOConfigs(bad, configs, maxOut)) << bad;
}

} // namespace
} // namespace odl::aax::test
