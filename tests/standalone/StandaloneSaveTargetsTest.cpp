// The standalone program's own saves, each through its writer: aimed at a
// device, a FIFO, a socket or a folder, directly or through a link (a
// "settings.ini" linked to the null device is how a user discards it), the
// save is refused and the node stays; under a file size limit smaller than
// its data it fails, the old file stays whole and the process goes on.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "standalone/AppSettings.h"
#include "standalone/PngFile.h"
#include "standalone/StandaloneMidiPortsFile.h"
#include "support/PrivateLogFolder.h"
#include "support/SaveTargetChecks.h"
#include "tests/support/CaseName.h"

namespace fs = std::filesystem;

namespace odl::test
{
namespace
{

struct StandaloneSave
{
  const char* name;
  const char* fileName;
  std::string (*save)(const fs::path& target, const fs::path& log);
  bool answers; // false: only the log is told
};

std::string ReadLog(const fs::path& log)
{
  std::ifstream in(log, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const StandaloneSave kSaves[] = {
    {"DeviceSettings", "settings.ini",
     [](const fs::path& t, const fs::path& log)
     {
       app::AppSettings().Write(t);
       return ReadLog(log);
     },
     false},
    {"Mks80PortChoice", "standalone-midi.json",
     [](const fs::path& t, const fs::path&)
     {
       app::StandaloneMidiPortsFile ports{"MKS-80 In 24:0", "MKS-80 Out 24:0"};
       std::string error;
       ports.Save(t, error);
       return error;
     },
     true},
    {"Screenshot", "shot.png",
     [](const fs::path& t, const fs::path&)
     {
       std::vector<uint8_t> rgba(16 * 16 * 4);
       for (size_t i = 0; i < rgba.size(); ++i)
         rgba[i] = static_cast<uint8_t>(i * 37);
       std::string error;
       app::PngFile::Write(t.string(), rgba.data(), 16, 16, 16 * 4, error);
       return error;
     },
     true},
};

class StandaloneSaveTest : public ::testing::Test
{
protected:
  fs::path Target(const StandaloneSave& save) const { return log.Dir() / "data" / save.fileName; }
  fs::path LogFile() const { return log.Dir() / "tmp" / "ondrel.log"; }

  PrivateLogFolder log{"odl-standalone-saves-"};
};

class StandaloneSaveOntoANode : public StandaloneSaveTest,
                                public ::testing::WithParamInterface<std::tuple<StandaloneSave, NodeCase>>
{
};

TEST_P(StandaloneSaveOntoANode, IsRefusedAndTheNodeStays)
{
  const auto& [save, node] = GetParam();
  ExpectRefusedAndNodeKept(node, Target(save), [&](const fs::path& t) { return save.save(t, LogFile()); });
}

INSTANTIATE_TEST_SUITE_P(Kinds, StandaloneSaveOntoANode,
                         ::testing::Combine(::testing::ValuesIn(kSaves), ::testing::ValuesIn(NonRegularNodes())),
                         [](const auto& info)
                         { return CaseName(std::get<0>(info.param).name, std::get<1>(info.param).name); });

class StandaloneSaveUnderAFileSizeLimit : public StandaloneSaveTest,
                                          public ::testing::WithParamInterface<StandaloneSave>
{
};

TEST_P(StandaloneSaveUnderAFileSizeLimit, FailsAndKeepsTheOldFile)
{
  const StandaloneSave& save = GetParam();
  ExpectFailureUnderFileSizeLimit(
      Target(save), [&](const fs::path& t) { return save.save(t, LogFile()); }, save.answers);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StandaloneSaveUnderAFileSizeLimit, ::testing::ValuesIn(kSaves),
                         [](const auto& info) { return CaseName(info.param.name); });

} // namespace
} // namespace odl::test
