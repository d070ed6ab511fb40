// The AAX description modules, loaded with dlopen as a host loads them and
// read back through our description interface only.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "RecordingCollection.h"
#include "aax/IAaxEffectParameters.h"

namespace odl::aax::test
{
namespace
{

// One built module: its path, the effect id and plug-in name it must report, and the
// four-character unique id of its setup.
struct ModuleCase
{
  const char* name;
  const char* path;
  const char* effectId;
  const char* plugInName;
  int uniqueId;
};

// Lists the defined dynamic symbols by running `nm -D --defined-only` through a pipe. If the pipe
// cannot be opened, the set comes back empty.
std::set<std::string> DynamicSymbols(const std::string& path)
{
  std::set<std::string> names;
  const std::string command = "nm -D --defined-only '" + path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return names;
  char line[512];
  while (std::fgets(line, sizeof(line), pipe))
  {
    std::string s(line);
    // The name is the last space-separated token of the line, with its line ending stripped below.
    const size_t space = s.find_last_of(' ');
    std::string name = s.substr(space + 1);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
      name.pop_back();
    // In nm's 64-bit output the type letter sits after 16 address digits and a space. A shorter
    // line gets a blank kind and is skipped, so only text, data, bss and weak symbols are kept.
    const char kind = s.size() > 17 ? s[17] : ' ';
    if (kind == 'T' || kind == 'D' || kind == 'B' || kind == 'W')
      names.insert(name);
  }
  pclose(pipe);
  return names;
}

class AaxModule : public ::testing::TestWithParam<ModuleCase>
{
};

TEST_P(AaxModule, DescribesItsEditionAndMakesItsInstances)
{
  const ModuleCase& c = GetParam();
  // RTLD_NOW resolves every symbol at load, so an unresolved reference fails here with dlerror's
  // text.
  void* handle = dlopen(c.path, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto describe = reinterpret_cast<GetEffectDescriptionsProc>(dlsym(handle, "GetEffectDescriptions"));
  ASSERT_NE(describe, nullptr);

  RecordingCollection collection;
  ASSERT_EQ(describe(&collection), kSuccess);
  ASSERT_EQ(collection.mEffects.size(), 1u);
  EXPECT_EQ(collection.mEffects[0].first, c.effectId);
  const RecordingDescriptor& d = *collection.mEffects[0].second;
  ASSERT_EQ(d.mSetups.size(), 1u);
  EXPECT_EQ(d.mSetups[0].productId, static_cast<FourCC>(c.uniqueId));

  // The effect-parameters procedure makes one plug-in object of the edition.
  CreateProc create = d.Proc(ProcKind::EffectParameters);
  ASSERT_NE(create, nullptr);
  std::unique_ptr<IAaxObject> object(create());
  ASSERT_NE(object, nullptr);
  // The effect-parameters procedure's object is read through IAaxEffectParameters. The 378
  // parameters and the name and id must match the edition.
  const auto* params = static_cast<const IAaxEffectParameters*>(object.get());
  EXPECT_EQ(params->NumParameters(), 378);
  EXPECT_STREQ(params->PlugInName(), c.plugInName);
  EXPECT_EQ(params->UniqueId(), c.uniqueId);
  object.reset();
  EXPECT_NE(d.Proc(ProcKind::EffectGui), nullptr);

  // Without a descriptor: the error, and nothing added.
  RecordingCollection none;
  none.mGiveDescriptors = false;
  // When the collection gives no descriptor, the module must return -20004 and add neither an
  // effect nor a package name.
  EXPECT_EQ(describe(&none), -20004);
  EXPECT_TRUE(none.mEffects.empty());
  EXPECT_TRUE(none.mPackageNames.empty());

  // GetEffectDescriptions must be the module's only exported defined symbol.
  EXPECT_EQ(DynamicSymbols(c.path), std::set<std::string>{"GetEffectDescriptions"});
#if !defined(__SANITIZE_ADDRESS__)
  dlclose(handle);
#endif
}

INSTANTIATE_TEST_SUITE_P(Editions, AaxModule,
                         ::testing::Values(ModuleCase{"Instrument", ODL_AAX_MODULE_PATH, "com.pellworth.aax.Ondrel",
                                                      "Ondrel", MakeFourCC('O', 'D', 'L', '0')},
                                           ModuleCase{"Effect", ODL_AAXFX_MODULE_PATH, "com.pellworth.aax.Ondrel-FX",
                                                      "Ondrel FX", MakeFourCC('O', 'D', 'f', 'x')}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace odl::aax::test
