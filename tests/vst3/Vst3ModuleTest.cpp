// The module as a host first meets it: its exported symbols, the factory and
// the one class, and instance creation (serialised, failure-safe; watched
// through the test host's own build of the module).

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Vst3TestHost.h"

extern std::string gLogFolder;

namespace odltest
{
namespace
{

// Runs nm -D --defined-only on the path through a shell pipe, with the path in single quotes, and
// keeps the third field of each line that parses into three fields. If the pipe cannot be opened
// the set comes back empty, so the caller's equality check fails instead of the test crashing.
std::set<std::string> ExportedSymbols(const std::string& path)
{
  std::set<std::string> names;
  const std::string command = "nm -D --defined-only '" + path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return names;
  char line[1024];
  while (fgets(line, sizeof(line), pipe))
  {
    std::istringstream in(line);
    std::string address, type, name;
    if (in >> address >> type >> name)
      names.insert(name);
  }
  pclose(pipe);
  return names;
}

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, which the
// diagnostics test rejects before searching it.
std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every test here uses the default (instrument) module. SetUp stops the test if that module did
// not load, and otherwise keeps the factory the module already handed out.
class Vst3Module : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(LoadedModule::Get().IsLoaded()) << LoadedModule::Get().Error();
    mFactory = LoadedModule::Get().Factory();
  }
  IPluginFactory* mFactory = nullptr;
};

TEST_F(Vst3Module, ExportsExactlyTheThreeEntryPoints)
{
  // The sets must be equal, so any extra exported symbol fails the test just as a missing entry
  // point does.
  const std::set<std::string> expected{"GetPluginFactory", "ModuleEntry", "ModuleExit"};
  EXPECT_EQ(ExportedSymbols(LoadedModule::Path()), expected);
}

TEST(Vst3EffectModule, ExportsExactlyTheThreeEntryPointsAndSitsInItsBundle)
{
  ASSERT_TRUE(LoadedModule::Get(Bundle::Effect).IsLoaded()) << LoadedModule::Get(Bundle::Effect).Error();
  const std::set<std::string> expected{"GetPluginFactory", "ModuleEntry", "ModuleExit"};
  EXPECT_EQ(ExportedSymbols(LoadedModule::Path(Bundle::Effect)), expected);
  EXPECT_EQ(LoadedModule::Path(Bundle::Effect),
            std::string(ODL_VST3FX_BUNDLE_DIR) + "/Contents/x86_64-linux/OndrelFX.so");
  // Takes what follows the last slash of the bundle folder: a folder ending in "/OndrelFX.vst3"
  // gives "OndrelFX.vst3".
  EXPECT_EQ(std::string(ODL_VST3FX_BUNDLE_DIR).substr(std::string(ODL_VST3FX_BUNDLE_DIR).rfind('/') + 1),
            "OndrelFX.vst3");
}

// What a shipped module carries: the test host's diagnostics (which can delay
// constructions and make the next one fail) live only in its own builds.
struct DiagnosticsCase
{
  const char* name;
  Bundle bundle;
  // Whether this bundle is expected both to answer the diagnostics query and to carry the
  // diagnostics strings in its file.
  bool diagnostics;
};

class Vst3ModuleDiagnosticsPresence : public ::testing::TestWithParam<DiagnosticsCase>
{
};

TEST_P(Vst3ModuleDiagnosticsPresence, OnlyTheTestHostsBuildsAnswerOrContainTheDiagnostics)
{
  const DiagnosticsCase& c = GetParam();
  LoadedModule& module = LoadedModule::Get(c.bundle);
  ASSERT_TRUE(module.IsLoaded()) << module.Error();
  // The pointer starts non-null so that the check below can only pass on a refusal if
  // queryInterface itself cleared it.
  void* diag = reinterpret_cast<void*>(0x1);
  const tresult answer = module.Factory()->queryInterface(iplug::IModuleDiagnostics_iid, &diag);
  EXPECT_EQ(answer == kResultOk, c.diagnostics);
  EXPECT_EQ(diag != nullptr, c.diagnostics);
  // Neither the interface (its type name) nor its failure text is in the file.
  const std::string bytes = ReadFile(LoadedModule::Path(c.bundle));
  ASSERT_FALSE(bytes.empty());
  // Searches the raw bytes of the shared object, so the names count even where they are not
  // exported.
  EXPECT_EQ(bytes.find("IModuleDiagnostics") != std::string::npos, c.diagnostics);
  EXPECT_EQ(bytes.find("requested by the test host") != std::string::npos, c.diagnostics);
}

INSTANTIATE_TEST_SUITE_P(Modules, Vst3ModuleDiagnosticsPresence,
                         ::testing::Values(DiagnosticsCase{"Ondrel", Bundle::Instrument, false},
                                           DiagnosticsCase{"OndrelFX", Bundle::Effect, false},
                                           DiagnosticsCase{"OndrelDiagnostics", Bundle::InstrumentDiagnostics, true},
                                           DiagnosticsCase{"OndrelFXDiagnostics", Bundle::EffectDiagnostics, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Vst3Module, SitsInTheBundleUnderTheBundlesName)
{
  // Without an argument, Path() gives the instrument module's library.
  EXPECT_EQ(LoadedModule::Path(), std::string(ODL_VST3_BUNDLE_DIR) + "/Contents/x86_64-linux/Ondrel.so");
  EXPECT_EQ(std::string(ODL_VST3_BUNDLE_DIR).substr(std::string(ODL_VST3_BUNDLE_DIR).rfind('/') + 1), "Ondrel.vst3");
}

TEST_F(Vst3Module, FactoryNamesTheVendorAndSpeaksUnicode)
{
  PFactoryInfo info;
  ASSERT_EQ(mFactory->getFactoryInfo(&info), kResultOk);
  EXPECT_STREQ(info.vendor, "Pellworth");
  // 16 is the SDK's Unicode factory flag alone, so no other factory flag may be set.
  EXPECT_EQ(info.flags, 16);
  EXPECT_GT(std::strlen(info.url), 0u);
  EXPECT_GT(std::strlen(info.email), 0u);
}

TEST_F(Vst3Module, OffersOneInstrumentClassWithItsInformation)
{
  // Exactly one class, so index 0 below is the only one there is.
  ASSERT_EQ(mFactory->countClasses(), 1);
  IPluginFactory2* factory2 = nullptr;
  ASSERT_EQ(mFactory->queryInterface(IPluginFactory2_iid, reinterpret_cast<void**>(&factory2)), kResultOk);
  PClassInfo2 info;
  ASSERT_EQ(factory2->getClassInfo2(0, &info), kResultOk);
  factory2->release();

  // 0xF2AEE70D, 0x00DE4F4E, 'Pwth', 'ODL0', byte by byte.
  const uint8 expectedId[16] = {0xF2, 0xAE, 0xE7, 0x0D, 0x00, 0xDE, 0x4F, 0x4E,
                                0x50, 0x77, 0x74, 0x68, 0x4F, 0x44, 0x4C, 0x30};
  EXPECT_EQ(std::memcmp(info.cid, expectedId, 16), 0);
  // 0x7FFFFFFF is the SDK's value for any number of instances.
  EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
  EXPECT_STREQ(info.category, "Audio Module Class");
  EXPECT_STREQ(info.name, "Ondrel");
  EXPECT_EQ(info.classFlags, 2u);
  EXPECT_STREQ(info.subCategories, "Instrument|Synth");
  EXPECT_STREQ(info.vendor, "");
  EXPECT_STREQ(info.version, "1.0.16");
  EXPECT_STREQ(info.sdkVersion, "VST 3.8.0");
}

TEST_F(Vst3Module, UnicodeClassInformationMatchesTheAsciiOne)
{
  IPluginFactory3* factory3 = nullptr;
  ASSERT_EQ(mFactory->queryInterface(IPluginFactory3_iid, reinterpret_cast<void**>(&factory3)), kResultOk);
  PClassInfoW info;
  ASSERT_EQ(factory3->getClassInfoUnicode(0, &info), kResultOk);
  factory3->release();
  // Ascii converts the UTF-16 name fields. subCategories stays 8-bit even in PClassInfoW, so it is
  // compared directly.
  EXPECT_EQ(std::memcmp(info.cid, OndrelClassId(), 16), 0);
  EXPECT_EQ(Ascii(info.name), "Ondrel");
  EXPECT_EQ(Ascii(info.version), "1.0.16");
  EXPECT_EQ(Ascii(info.sdkVersion), "VST 3.8.0");
  EXPECT_STREQ(info.subCategories, "Instrument|Synth");
}

TEST_F(Vst3Module, TwoFactoryCallsGiveTheSameFactoryWithOneMoreReference)
{
  using GetFactoryProc = IPluginFactory*(PLUGIN_API*)();
  // Fetches the entry point from the handle that is already loaded and calls it directly, as a
  // host does.
  auto getFactory = reinterpret_cast<GetFactoryProc>(dlsym(LoadedModule::Get().Handle(), "GetPluginFactory"));
  ASSERT_NE(getFactory, nullptr);
  // Each call to GetPluginFactory adds a reference. From a count of N: the first call gives N+1
  // and addRef gives N+2; release goes back to N+1; the second call gives N+2 and addRef gives
  // N+3, one more than after the first call.
  IPluginFactory* first = getFactory();
  const uint32 countAfterFirst = first->addRef();
  first->release();
  IPluginFactory* second = getFactory();
  const uint32 countAfterSecond = second->addRef();
  second->release();
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, mFactory);
  EXPECT_EQ(countAfterSecond, countAfterFirst + 1);
  // These drop the two references that the two GetPluginFactory calls took, leaving the count as
  // it was before the test.
  second->release();
  first->release();
}

TEST_F(Vst3Module, RefusesAnUnknownClassId)
{
  // Only the last word differs from the instrument's class id, so the factory must compare the
  // whole id.
  TUID other = INLINE_UID(0xF2AEE70D, 0x00DE4F4E, 0x50777468, 0x4F446678 /* 'ODfx' */);
  // Seeded non-null so that the check below proves the factory cleared the output on refusal.
  void* obj = reinterpret_cast<void*>(0x1);
  EXPECT_NE(
      mFactory->createInstance(reinterpret_cast<FIDString>(other), reinterpret_cast<FIDString>(IComponent_iid), &obj),
      kResultOk);
  EXPECT_EQ(obj, nullptr);
}

TEST_F(Vst3Module, AnInstanceAnswersAsComponentProcessorAndController)
{
  Instance instance;
  // mCreateResult holds the factory's answer to the creation, kept apart from the later setup that
  // Ok() covers.
  ASSERT_EQ(instance.mCreateResult, kResultOk);
  EXPECT_TRUE(instance.Ok());
  IMidiMapping* mapping = nullptr;
  // Each extra interface is asked of the component and released at once, so the instance's
  // reference count is left as it was.
  ASSERT_EQ(instance.mComponent->queryInterface(IMidiMapping_iid, reinterpret_cast<void**>(&mapping)), kResultOk);
  mapping->release();
  IUnitInfo* units = nullptr;
  ASSERT_EQ(instance.mComponent->queryInterface(IUnitInfo_iid, reinterpret_cast<void**>(&units)), kResultOk);
  units->release();
}

TEST_F(Vst3Module, InstancesCreatedFromTwoThreadsAreConstructedOneAfterTheOther)
{
  // Only the diagnostics builds answer this interface. The counters span the module's whole life
  // in this process, hence the readings taken before.
  iplug::IModuleDiagnostics* diag = LoadedModule::Get(Bundle::InstrumentDiagnostics).Diagnostics();
  ASSERT_NE(diag, nullptr);
  const int32 before = diag->getConstructionCount();
  const int32 liveBefore = diag->getLiveInstanceCount();
  // Each construction is held open long enough that overlapping ones would
  // certainly be seen.
  diag->setConstructionDelayMs(40);
  constexpr int kPerThread = 3;
  std::vector<std::unique_ptr<Instance>> made[2];
  // Both threads spin on this flag until it is set, so their creations start together and would
  // overlap if nothing serialised them.
  std::atomic<bool> go{false};
  auto worker = [&](int t)
  {
    while (!go.load())
      std::this_thread::yield();
    for (int i = 0; i < kPerThread; ++i)
      made[t].push_back(std::make_unique<Instance>(Bundle::InstrumentDiagnostics));
  };
  std::thread a(worker, 0), b(worker, 1);
  go.store(true);
  a.join();
  b.join();
  // The delay is reset so that later creations in this process are not slowed.
  diag->setConstructionDelayMs(0);

  EXPECT_EQ(diag->getConstructionCount() - before, 2 * kPerThread);
  // A peak of 1 means no two constructions ever ran at once.
  EXPECT_EQ(diag->getMaxOverlappingConstructions(), 1);
  for (auto& list : made)
    for (auto& instance : list)
      EXPECT_TRUE(instance->Ok());
  EXPECT_EQ(diag->getLiveInstanceCount(), liveBefore + 2 * kPerThread);
  // Destroying the instances must bring the live count back to where it started.
  made[0].clear();
  made[1].clear();
  EXPECT_EQ(diag->getLiveInstanceCount(), liveBefore);
}

TEST_F(Vst3Module, AThrowingConstructionGivesNoInstanceAndIsLogged)
{
  iplug::IModuleDiagnostics* diag = LoadedModule::Get(Bundle::InstrumentDiagnostics).Diagnostics();
  ASSERT_NE(diag, nullptr);
  const int32 liveBefore = diag->getLiveInstanceCount();
  // Only the next construction throws; the one after it is left to work.
  diag->failNextConstruction();
  {
    // The scope makes the failed instance's destructor run before the live count is checked.
    Instance failed(Bundle::InstrumentDiagnostics);
    EXPECT_NE(failed.mCreateResult, kResultOk);
    EXPECT_EQ(failed.mComponent, nullptr);
  }
  EXPECT_EQ(diag->getLiveInstanceCount(), liveBefore);
  ASSERT_FALSE(gLogFolder.empty());
  // The module writes its log as ondrel.log in gLogFolder.
  const std::string log = ReadFile(gLogFolder + "/ondrel.log");
  EXPECT_NE(log.find("CreatePluginInstance: construction failed"), std::string::npos) << log;

  // The module is unharmed: the next creation works.
  Instance next(Bundle::InstrumentDiagnostics);
  EXPECT_TRUE(next.Ok());
}

class Vst3ModuleVoicePath : public ::testing::TestWithParam<Bundle>
{
};

// The module is linked as a host loads it: whatever order its files were
// initialised in, the voices take the fastest path the processor runs. (The
// test host's builds link the same sources the same way.)
TEST_P(Vst3ModuleVoicePath, IsAvx2WhereTheProcessorHasIt)
{
  ASSERT_TRUE(LoadedModule::Get(GetParam()).IsLoaded()) << LoadedModule::Get(GetParam()).Error();
  iplug::IModuleDiagnostics* diag = LoadedModule::Get(GetParam()).Diagnostics();
  ASSERT_NE(diag, nullptr);
  // GCC's processor-feature data is set up before it is queried. The expected voice path is 2 on
  // an AVX2 processor and 1 otherwise.
  __builtin_cpu_init();
  const bool avx2 = __builtin_cpu_supports("avx2");
  EXPECT_EQ(diag->getDefaultVoicePath(), avx2 ? 2 : 1) << (avx2 ? "AVX2 processor" : "processor without AVX2");
}

INSTANTIATE_TEST_SUITE_P(Bundles, Vst3ModuleVoicePath,
                         ::testing::Values(Bundle::InstrumentDiagnostics, Bundle::EffectDiagnostics),
                         [](const auto& info) { return IsEffect(info.param) ? "OndrelFX" : "Ondrel"; });

TEST_F(Vst3Module, ManyInstancesComeAndGoWithoutLeavingAnyBehind)
{
  iplug::IModuleDiagnostics* diag = LoadedModule::Get(Bundle::InstrumentDiagnostics).Diagnostics();
  ASSERT_NE(diag, nullptr);
  const int32 liveBefore = diag->getLiveInstanceCount();
  // Three rounds of four instances. Each round's vector dies at the end of its round, so every
  // instance has been started and has processed a 256-frame block at 44.1 kHz before it is
  // destroyed.
  for (int round = 0; round < 3; ++round)
  {
    std::vector<std::unique_ptr<Instance>> instances;
    for (int i = 0; i < 4; ++i)
    {
      instances.push_back(std::make_unique<Instance>(Bundle::InstrumentDiagnostics));
      ASSERT_TRUE(instances.back()->Start(44100.0, 256, kSample32));
      EXPECT_EQ(instances.back()->Process(256).mResult, kResultOk);
    }
  }
  // This equals the count from before only if all twelve instances were destroyed.
  EXPECT_EQ(diag->getLiveInstanceCount(), liveBefore);
}

} // namespace
} // namespace odltest
