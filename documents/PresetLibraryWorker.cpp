#include "documents/PresetLibraryWorker.h"

#include <utility>

#include <locale.h>

#include <nlohmann/json.hpp>

#include "core/MsgTag.h"
#include "core/OperationReply.h"
#include "documents/PresetLibrary.h"
#include "documents/PresetLibraryCache.h"

namespace fs = std::filesystem;

namespace odl
{

PresetLibraryWorker::~PresetLibraryWorker()
{
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mStop.store(true);
    thread = std::move(mThread);
  }
  mWake.notify_all();
  if (thread.joinable())
    thread.join();
}

void PresetLibraryWorker::Request(const fs::path& root, size_t maxScriptLength)
{
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mPending = true;
    mRoot = root;
    mMaxScriptLength = maxScriptLength;
    if (!mThread.joinable())
      mThread = std::thread([this] { Run(); });
  }
  mWake.notify_all();
}

std::shared_ptr<const PresetLibraryWorker::Listing> PresetLibraryWorker::Latest() const
{
  std::lock_guard<std::mutex> lock(mMutex);
  return mLatest;
}

void PresetLibraryWorker::Run()
{
  // This thread reads the patch files' numbers in the C locale, whatever the
  // host or GTK make of the process's locale meanwhile: the JSON parser takes
  // the decimal point from the locale as a document starts, and strtod reads
  // with the locale of the moment.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (cLocale)
    uselocale(cLocale);
  for (;;)
  {
    fs::path root;
    size_t maxScriptLength = 0;
    {
      std::unique_lock<std::mutex> lock(mMutex);
      mWake.wait(lock, [this] { return mPending || mStop.load(); });
      if (mStop.load())
        return;
      mPending = false;
      root = mRoot;
      maxScriptLength = mMaxScriptLength;
    }
    std::shared_ptr<const nlohmann::json> patches = PresetLibraryCache::Shared().Scan(root, mStop);
    if (!patches)
      return; // stopped
    // The very listing of the last scan: nothing changed.
    if (patches == mLastPatches && root == mLastRoot && maxScriptLength == mLastMaxScriptLength)
      continue;
    const nlohmann::json message = MakePresetLibraryMessage(root, *patches);
    mLastPatches = std::move(patches);
    mLastRoot = root;
    std::string text = SerializeJsonForUI(message);
    if (mNumber > 0 && text == mLastText && maxScriptLength == mLastMaxScriptLength)
      continue;
    auto listing = std::make_shared<Listing>();
    if (maxScriptLength == 0 || TaggedMessageScriptLength(kMsgTagPresetLibrary, text.size()) <= maxScriptLength)
      listing->pieces.push_back(text);
    else
      for (const nlohmann::json& piece : SplitPresetLibraryMessage(message, maxScriptLength))
        listing->pieces.push_back(SerializeJsonForUI(piece));
    listing->number = ++mNumber;
    mLastText = std::move(text);
    mLastMaxScriptLength = maxScriptLength;
    std::lock_guard<std::mutex> lock(mMutex);
    mLatest = std::move(listing);
  }
}

} // namespace odl
