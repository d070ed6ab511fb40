/*
 * Writes the parameter schema and the sampled curves of a fresh instrument-edition Ondrel into a
 * temporary folder and reads them back with nlohmann::json. Each entry is compared with the
 * plugin's own IParam. The fixture makes the folder in SetUp and removes it in TearDown, so every
 * test starts empty. The last test checks that both writers return false when the target folder
 * does not exist.
 */
#include <cmath>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/Ondrel.h"
#include "standalone/ParamDumps.h"

namespace fs = std::filesystem;
using odl::app::ParamDumps;

namespace
{
class ParamDumpsTest : public testing::Test
{
protected:
  void SetUp() override
  {
    // The process id in the name keeps parallel test processes out of each other's folders.
    dir = fs::temp_directory_path() / ("odl_dumps_" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  nlohmann::json Load(const fs::path& p)
  {
    std::ifstream in(p);
    return nlohmann::json::parse(in);
  }
  fs::path dir;
  // gtest builds the fixture anew for each test, so every test gets an untouched plugin.
  odl::Ondrel plugin{iplug::InstanceInfo{}, odl::Edition::Instrument};
};
} // namespace

TEST_F(ParamDumpsTest, SchemaDescribesEveryParameterInOrder)
{
  ASSERT_TRUE(ParamDumps::WriteSchema(plugin, (dir / "schema.json").string()));
  const nlohmann::json j = Load(dir / "schema.json");
  ASSERT_TRUE(j.is_array());
  ASSERT_EQ(j.size(), static_cast<size_t>(odl::kNumParams));
  for (size_t i = 0; i < j.size(); ++i)
  {
    const auto& p = j[i];
    const iplug::IParam& param = *plugin.GetParam(static_cast<int>(i));
    ASSERT_EQ(p["id"], i);
    EXPECT_EQ(p["name"], param.GetName());
    EXPECT_NEAR(p["min"].get<double>(), param.GetMin(), 1e-6);
    EXPECT_NEAR(p["max"].get<double>(), param.GetMax(), 1e-6);
    EXPECT_NEAR(p["default"].get<double>(), param.GetDefault(), 1e-6);
    EXPECT_EQ(p["default_normalized"].get<double>(), param.GetDefault(true)); // exact: 17 digits
    EXPECT_EQ(p["rate"], "control");
    const std::string type = p["type"];
    EXPECT_TRUE(type == "bool" || type == "int" || type == "enum" || type == "float") << type;
  }
  // One parameter per line, in the documented key order.
  std::ifstream in(dir / "schema.json");
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_EQ(first, "[");
  // rfind(..., 0) == 0 is a prefix test: the second line must open the entry for id 0 with its
  // name key.
  EXPECT_EQ(second.rfind("  {\"id\": 0, \"name\": ", 0), 0u) << second;
  // Key order on the line: display_type must come before default_normalized.
  EXPECT_LT(second.find("\"display_type\""), second.find("\"default_normalized\""));
}

TEST_F(ParamDumpsTest, CurvesFollowTheShapesAndSteps)
{
  ASSERT_TRUE(ParamDumps::WriteCurves(plugin, (dir / "curves.json").string()));
  const nlohmann::json j = Load(dir / "curves.json");
  EXPECT_EQ(j["samples_per_param"], 21);
  ASSERT_EQ(j["norm_values"].size(), 21u);
  for (int k = 0; k < 21; ++k)
    EXPECT_EQ(j["norm_values"][k].get<double>(), k / 20.0);
  ASSERT_EQ(j["params"].size(), static_cast<size_t>(odl::kNumParams));
  for (const auto& p : j["params"])
  {
    const iplug::IParam& param = *plugin.GetParam(p["id"].get<int>());
    const auto& real = p["real"];
    ASSERT_EQ(real.size(), 21u);
    for (int k = 0; k < 21; ++k)
    {
      // Written with enough digits to read back exactly, inside the range.
      EXPECT_EQ(real[k].get<double>(), param.FromNormalized(k / 20.0)) << param.GetName();
      EXPECT_GE(real[k].get<double>(), param.GetMin());
      EXPECT_LE(real[k].get<double>(), param.GetMax());
    }
    if (param.GetStepped())
      for (const auto& v : real)
      {
        // A stepped value must sit a whole number of steps above the minimum. For example, min 0,
        // step 0.5 and value 1.5 give 3.
        const double steps = (v.get<double>() - param.GetMin()) / param.GetStep();
        EXPECT_NEAR(steps, std::round(steps), 1e-9) << param.GetName();
      }
  }
}

TEST_F(ParamDumpsTest, AnUnwritablePathFails)
{
  // The parent folder does not exist, so both writers must return false instead of throwing.
  EXPECT_FALSE(ParamDumps::WriteSchema(plugin, "/nonexistent-folder/schema.json"));
  EXPECT_FALSE(ParamDumps::WriteCurves(plugin, "/nonexistent-folder/curves.json"));
}
