#pragma once
// AppPlugin: the plug-in object as the standalone program runs it (the
// instrument, Ondrel, or the effect edition, OndrelFx).
//
// The editor's parent is the program's own window: the editor size rules
// (editor/EditorWindowSize) resize it directly, there is no host to ask.
//
// The MKS-80 link: the port names live in "standalone-midi.json" (there is
// no host project to keep them), read at start so that the first idle ticks
// reopen them, written after every choice on the page and after a reopening
// that found a port under another name. While no direct MKS-80 output is
// open, the link's messages go to the program's own MIDI output (the one
// chosen in the Preferences), whatever their length, or nowhere.
//
// UI thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "core/Logger.h"
#include "editor/EditorWindowSize.h"
#include "standalone/StandaloneMidiPortsFile.h"

namespace odl::app
{

template <class Base> class AppPlugin : public Base
{
public:
  template <class... Args>
  explicit AppPlugin(Args&&... args)
      : Base(std::forward<Args>(args)...)
  {
    // The window is ours: no host's sizes to correct.
    this->GetWindowSize().SetHostCorrections(false);
  }

  // Sets the window's content to this size in physical pixels.
  std::function<void(int width, int height)> resizeWindow;
  // Hands a message to the program's MIDI output; false when it could not.
  // Empty: the edition sends no MIDI, so the link's fallback goes nowhere.
  std::function<bool(const uint8_t* data, size_t size)> sendToMidiOutput;

  bool EditorResize(int width, int height) override
  {
    this->SetEditorSize(width, height);
    if (resizeWindow)
      resizeWindow(width, height);
    return true;
  }

  // Reads the port file at `path` (a run without devices never calls this,
  // so it neither reopens nor rewrites the saved choice).
  void LoadStandaloneMidi(const std::filesystem::path& path)
  {
    mPortFilePath = path;
    StandaloneMidiPortsFile file;
    std::string error;
    if (!file.Load(path, error))
    {
      if (!error.empty())
        ODL_LOG("StandaloneMidi: load failed/invalid (%s)", error.c_str());
      return;
    }
    mPorts = file;
    if (file.in.empty() && file.out.empty())
      return;
    this->SetWantedPorts(file.in, file.out, true);
    ODL_LOG("StandaloneMidi: restore pending in='%s' out='%s'", file.in.c_str(), file.out.c_str());
  }

  void SaveStandaloneMidi()
  {
    if (mPortFilePath.empty())
      return;
    std::string error;
    if (!mPorts.Save(mPortFilePath, error))
      ODL_LOG("StandaloneMidi: save failed (%s)", error.c_str());
  }

  const StandaloneMidiPortsFile& KeptMidiPorts() const { return mPorts; }

protected:
  void OnMidiPortSelected(bool input, const std::string& name) override
  {
    (input ? mPorts.in : mPorts.out) = name;
    SaveStandaloneMidi();
  }

  void OnMidiPortsRestored() override
  {
    const hwlink::MidiPortIo* io = this->GetMidiPortIo();
    if (!io)
      return;
    bool changed = false;
    auto keep = [&changed](bool open, const std::string& actual, std::string& kept)
    {
      if (open && actual != kept)
      {
        kept = actual;
        changed = true;
      }
    };
    keep(io->IsInputOpen(), io->InputName(), mPorts.in);
    keep(io->IsOutputOpen(), io->OutputName(), mPorts.out);
    if (changed)
      SaveStandaloneMidi();
  }

  bool SendMks80ToHost(const uint8_t* data, int32_t size) override
  {
    return sendToMidiOutput && data && size > 0 && sendToMidiOutput(data, static_cast<size_t>(size));
  }

private:
  std::filesystem::path mPortFilePath;
  StandaloneMidiPortsFile mPorts;
};

} // namespace odl::app
