/*
 * Runs one factory preset installation: Start writes the presets on the calling thread, then hands
 * the shared delivery to a recorder thread, or records inline when no thread starts; Start and the
 * destructor join any earlier recorder through Wait.
 */
#include "documents/FactoryPresetInstaller.h"

#include <memory>
#include <system_error>

#include "core/Logger.h"

namespace odl
{

FactoryPresetInstaller::~FactoryPresetInstaller()
{
  Wait();
}

FactoryPresetCounts FactoryPresetInstaller::Start(const std::filesystem::path& root,
                                                  const std::filesystem::path& stateFile, const FactoryPresetRow* rows,
                                                  size_t count)
{
  // Joined first, so two records of the state file never run at once.
  Wait();
  auto delivery = std::make_shared<const FactoryPresetDelivery>(DeliverFactoryPresets(root, stateFile, rows, count));
  try
  {
    mRecorder = std::thread([delivery] { RecordFactoryPresets(*delivery); });
  }
  catch (const std::system_error& e)
  {
    // No thread to be had (a process at its limit): the record is still due.
    ODL_LOG("FactoryPresets: no thread for the record (%s): recording here", e.what());
    RecordFactoryPresets(*delivery);
  }
  return delivery->counts;
}

void FactoryPresetInstaller::Wait()
{
  if (mRecorder.joinable())
    mRecorder.join();
}

} // namespace odl
