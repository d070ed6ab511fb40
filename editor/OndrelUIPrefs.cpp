// Ondrel: the page's UI preferences, kept as one JSON text and stored in
// "preferences.json"; the knob mode of the controller map follows them.

#include <atomic>

#include "core/Logger.h"
#include "core/MsgTag.h"
#include "core/Ondrel.h"
#include "editor/UIPrefsFile.h"

namespace odl
{

void Ondrel::LoadUIPrefs()
{
  mUIPrefs = UIPrefsFile::Load(
      UIPrefsFile::DefaultPath(), UIPrefsFile::DefaultUILanguage(),
      [this](size_t bytes) { return TaggedMessageFits(kMsgTagUIPrefs, bytes); }, &mUIPrefsNone);
}

void Ondrel::SaveUIPrefs(const std::string& text)
{
  UIPrefsFile::Save(UIPrefsFile::DefaultPath(), text, mUIPrefs,
                    [this](size_t bytes) { return TaggedMessageFits(kMsgTagUIPrefs, bytes); });
}

void Ondrel::ApplyKnobMode()
{
  const int32_t mode = UIPrefsFile::KnobModeOf(mUIPrefs);
  mKnobMode.store(mode, std::memory_order_relaxed);
  ODL_LOG("UIPrefs: knobMode=%d", mode);
}

} // namespace odl
