// Loads made on the UI thread while the audio thread renders: the hand-off
// must keep the engine to one thread (ThreadSanitizer runs this) and every
// load must land whole.

#include <atomic>
#include <cmath>
#include <thread>

#include "DocumentTestSupport.h"
#include "documents/DocumentApplier.h"
#include "documents/FactoryPresets.h"
#include "documents/PatchDocument.h"

namespace odl::test
{
namespace
{

TEST(DocumentLoadThreads, LoadsWhileTheAudioThreadPlays)
{
  auto plug = DocumentOndrel::Make();
  std::atomic<bool> stop{false};
  std::atomic<bool> finite{true};
  std::atomic<int> blocks{0};
  std::thread audio(
      [&]
      {
        std::vector<double> l, r;
        int n = 0;
        while (!stop.load())
        {
          if (n % 40 == 0)
            plug->Note(true, 48 + (n / 40) % 24);
          if (n % 40 == 30)
            plug->Note(false, 48 + (n / 40) % 24);
          plug->Render(128, l, r);
          for (size_t i = 0; i < l.size(); ++i)
            if (!std::isfinite(l[i]) || !std::isfinite(r[i]))
              finite.store(false);
          ++n;
          blocks.store(n);
        }
      });

  nlohmann::json last;
  for (size_t i = 0; i < kFactoryPresetCount; i += 23)
  {
    last = nlohmann::json::parse(kFactoryPresetTable[i].document);
    nlohmann::json values = nlohmann::json::object();
    if (i % 2)
      LoadToneDocument(*plug, last, true, false, values);
    else
      LoadPatchDocument(*plug, last, values);
    const int seen = blocks.load();
    while (blocks.load() < seen + 3) // let a few blocks pass
      std::this_thread::yield();
  }
  nlohmann::json values = nlohmann::json::object();
  LoadPatchDocument(*plug, last, values);
  const int seen = blocks.load();
  while (blocks.load() < seen + 40)
    std::this_thread::yield();
  stop.store(true);
  audio.join();

  EXPECT_TRUE(finite.load());
  // The engine took the last load in full: a fresh object given the same
  // document saves the same one.
  auto fresh = DocumentOndrel::Make();
  LoadPatchDocument(*fresh, last, values);
  EXPECT_EQ(BuildPatchDocument(*plug), BuildPatchDocument(*fresh));
}

} // namespace
} // namespace odl::test
