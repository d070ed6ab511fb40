// The mapping between the device's parameters and the program's, checked
// end to end against the simulated device with a reference written from the
// device's parameter list: device number, the program's parameter name and,
// for a list parameter, the device code of each of its items.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Mks80LinkHarness.h"
#include "tests/support/CaseName.h"

using odl::test::Mks80Link;
using Route = odl::test::Mks80Link::Route;

namespace
{
struct DeviceParam
{
  int number;
  const char* name;       // without "Upper " / "Lower "
  std::vector<int> codes; // device code of each list item; empty: 0..100
};

const std::vector<DeviceParam> kTone = {
    {0, "LFO Rate", {}},
    {1, "LFO Delay", {}},
    {2, "LFO Wave", {3, 2, 2, 1, 0}},
    {3, "VCO Mod LFO", {}},
    {4, "VCO Mod ENV1", {}},
    {5, "Pulse Width", {}},
    {6, "PWM Amount", {}},
    {7, "PWM Source", {2, 1, 0}},
    {8, "PWM Polarity", {1, 0}},
    {9, "VCO Key Follow", {}},
    {10, "VCO Key Follow Sel", {2, 1, 0}},
    {11, "Cross Mod", {}},
    {12, "Cross Mod ENV1", {}},
    {13, "Cross Mod Polarity", {1, 0}},
    {14, "VCO1 Mod", {2, 1, 0}},
    {15, "VCO1 Range", {36, 48, 60, 72, 84}},
    {16, "VCO1 Wave", {3, 2, 1, 0}},
    {17, "VCO Sync", {1, 2, 0}},
    {18, "VCO2 Mod", {2, 1, 0}},
    {19, "VCO2 Range", {0, 36, 48, 60, 72, 84, 100}},
    {20, "VCO2 Fine", {}},
    {21, "VCO2 Wave", {3, 2, 1, 0}},
    {22, "VCO Mix", {}},
    {23, "HPF Cutoff", {}},
    {24, "VCF Cutoff", {}},
    {25, "VCF Resonance", {}},
    {26, "VCF Env Select", {1, 0}},
    {27, "VCF Env Polarity", {1, 0}},
    {28, "VCF Env Amount", {}},
    {29, "VCF LFO Amount", {}},
    {30, "VCF Key Follow", {}},
    {31, "VCA Level", {}},
    {32, "VCA LFO Amount", {}},
    {33, "Dynamics Time", {}},
    {34, "Dynamics Level", {}},
    {35, "ENV Reset", {1, 0}},
    {36, "ENV1 Dynamics", {1, 0}},
    {37, "ENV1 Attack", {}},
    {38, "ENV1 Decay", {}},
    {39, "ENV1 Sustain", {}},
    {40, "ENV1 Release", {}},
    {41, "ENV1 Key Follow", {}},
    {42, "ENV2 Dynamics", {1, 0}},
    {43, "ENV2 Attack", {}},
    {44, "ENV2 Decay", {}},
    {45, "ENV2 Sustain", {}},
    {46, "ENV2 Release", {}},
    {47, "ENV2 Key Follow", {}},
};

// "Split Point" is a key number (21..108); number 3 has no counterpart.
const std::vector<DeviceParam> kPatch = {
    {0, "Key Mode", {3, 2, 1, 0}},
    {2, "Balance", {}},
    {4, "Octave Shift", {0, 1, 2, 3, 4}},
    {5, "Assign Mode", {0, 1, 2, 3, 4}},
    {6, "Unison Detune", {}},
    {7, "Hold", {2, 1, 0}},
    {8, "Portamento", {}},
    {9, "Bend Range", {}},
    {10, "VCO1 Bend", {2, 1, 0}},
    {11, "VCO2 Bend", {2, 1, 0}},
    {12, "AT Sens", {}},
    {13, "AT Mode", {1, 0}},
    {14, "LFO2 Rate", {}},
};
// Shared by both layers: the lower group reads the same parameter.
bool Shared(const std::string& name)
{
  return name == "Key Mode" || name == "Split Point" || name == "Balance";
}

int FindParam(const Mks80Link& link, const std::string& name)
{
  for (int i = 0; i < link.plug->NParams(); ++i)
    if (name == link.plug->GetParam(i)->GetName())
      return i;
  ADD_FAILURE() << "no parameter named " << name;
  return -1;
}

std::string FullName(const DeviceParam& p, int group, bool tone)
{
  if (!tone && Shared(p.name))
    return p.name;
  if (tone)
    return std::string(group == 1 ? "Upper " : "Lower ") + p.name;
  return group == 1 ? std::string(p.name) : std::string("Lower ") + p.name;
}

// A different setting for each parameter, group and seed: a list item or a
// percent step.
int Choice(int number, int group, int seed, int range)
{
  return (number * 7 + group * 13 + seed * 29) % range;
}

// Sets a parameter to list item `item` of n, or to percent `item`, and
// returns the device code it must arrive as. A continuous parameter stores a
// plain value, which its shape may round; the device receives the percent of
// the value the parameter holds.
int Set(Mks80Link& link, int idx, const DeviceParam& p, int item, int n)
{
  auto* param = link.plug->GetParam(idx);
  param->SetNormalized(item / double(n - 1));
  if (!p.codes.empty())
    return p.codes[static_cast<size_t>(item)];
  return static_cast<int>(std::lround(param->GetNormalized() * 100.0));
}

// What a parameter holds after being set to the normalized value x by any
// path (a fresh parameter of another instance, set directly).
double Held(int idx, double x)
{
  static Mks80Link* other = new Mks80Link;
  auto* param = other->plug->GetParam(idx);
  param->SetNormalized(x);
  return param->GetNormalized();
}

class Mks80MappingTest : public ::testing::TestWithParam<int>
{
};

TEST_P(Mks80MappingTest, TheWholeSoundArrivesAsTheDocumentedCodes)
{
  Mks80Link link;
  const int seed = GetParam();
  std::map<std::pair<int, int>, int> toneCode, patchCode; // {group, number} -> code
  for (int group : {1, 2})
  {
    for (const auto& p : kTone)
    {
      const int idx = FindParam(link, FullName(p, group, true));
      const int n = p.codes.empty() ? 101 : static_cast<int>(p.codes.size());
      const int item = Choice(p.number, group, seed, n);
      toneCode[{group, p.number}] = Set(link, idx, p, item, n);
    }
    for (const auto& p : kPatch)
    {
      if (group == 2 && Shared(p.name))
        continue;
      const int idx = FindParam(link, FullName(p, group, false));
      const int n = p.codes.empty() ? 101 : static_cast<int>(p.codes.size());
      const int item = Choice(p.number, group, seed, n);
      patchCode[{group, p.number}] = Set(link, idx, p, item, n);
      if (Shared(p.name))
        patchCode[{2, p.number}] = patchCode[{1, p.number}];
    }
  }
  const int key = 21 + Choice(1, 1, seed, 88);
  link.plug->GetParam(FindParam(link, "Split Point"))->Set(key);

  EXPECT_EQ(link.plug->SendCurrentSoundToMks80(), 5);
  link.Tick();
  const auto sent = link.TakeSentToDevice();
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[0], odl::test::Hex("F0 41 34 00 20 30 00 00 00 F7"));
  EXPECT_EQ(link.device.Program(), 0);
  EXPECT_TRUE(link.device.Refused().empty());
  for (const auto& [key2, code] : toneCode)
    EXPECT_EQ(link.device.Tone(key2.first, key2.second), code) << "group " << key2.first << " tone " << key2.second;
  for (const auto& [key2, code] : patchCode)
    EXPECT_EQ(link.device.Patch(key2.first, key2.second), code) << "group " << key2.first << " patch " << key2.second;
  for (int group : {1, 2})
  {
    EXPECT_EQ(link.device.Patch(group, 1), key);
    EXPECT_EQ(link.device.Patch(group, 3), 0);
  }
}

TEST_P(Mks80MappingTest, TheDevicesWholeSoundSetsEveryParameterToItsCode)
{
  Mks80Link link;
  const int seed = GetParam();
  for (int group : {1, 2})
  {
    for (const auto& p : kTone)
    {
      const int n = p.codes.empty() ? 101 : static_cast<int>(p.codes.size());
      const int item = Choice(p.number, group, seed + 1, n);
      link.device.SetTone(group, p.number, static_cast<uint8_t>(p.codes.empty() ? item : p.codes[item]));
    }
    for (const auto& p : kPatch)
    {
      const int n = p.codes.empty() ? 101 : static_cast<int>(p.codes.size());
      const int item = Choice(p.number, 1, seed + 1, n); // shared values agree in both groups
      link.device.SetPatch(group, p.number, static_cast<uint8_t>(p.codes.empty() ? item : p.codes[item]));
    }
    link.device.SetPatch(group, 1, 64);
    link.device.SendToneApr(group);
    link.device.SendPatchApr(group);
  }
  link.Tick();
  for (int group : {1, 2})
  {
    for (const auto& p : kTone)
    {
      const int idx = FindParam(link, FullName(p, group, true));
      const double x = link.plug->GetParam(idx)->GetNormalized();
      const int code = link.device.Tone(group, p.number);
      if (p.codes.empty())
        EXPECT_DOUBLE_EQ(x, Held(idx, code / 100.0)) << FullName(p, group, true);
      else
        EXPECT_EQ(p.codes[static_cast<size_t>(std::lround(x * (p.codes.size() - 1)))], code)
            << FullName(p, group, true);
    }
    for (const auto& p : kPatch)
    {
      const int idx = FindParam(link, FullName(p, group, false));
      const double x = link.plug->GetParam(idx)->GetNormalized();
      const int code = link.device.Patch(group, p.number);
      if (p.codes.empty())
        EXPECT_DOUBLE_EQ(x, Held(idx, code / 100.0)) << FullName(p, group, false);
      else
        EXPECT_EQ(p.codes[static_cast<size_t>(std::lround(x * (p.codes.size() - 1)))], code)
            << FullName(p, group, false);
    }
  }
  EXPECT_EQ(link.plug->GetParam(FindParam(link, "Split Point"))->Value(), 64.0);
  // Applied without echo.
  EXPECT_TRUE(link.TakeSentToDevice().empty());
}

INSTANTIATE_TEST_SUITE_P(Seeds, Mks80MappingTest, ::testing::Values(0, 1, 2, 3), odl::test::Prefixed("Seed"));

} // namespace
