#pragma once
// IPlugVST3: the base of a plug-in built as a VST3 module. It joins the API
// base and the processor; the SDK-facing wrapper object (platform/vst3) holds
// one and connects it to the host through IPlugVST3Host. Nothing here includes
// the SDK, so the plug-in class and its tests build without it.

#include <atomic>

#include "platform/IPlugAPIBase.h"
#include "platform/IPlugProcessor.h"

namespace iplug
{

// What the wrapper offers the plug-in: the host's edit notifications and view
// resizing. Called on the UI thread.
class IPlugVST3Host
{
public:
  virtual ~IPlugVST3Host() = default;
  virtual void BeginEdit(int paramIdx) = 0;
  virtual void PerformEdit(int paramIdx, double normalizedValue) = 0;
  virtual void EndEdit(int paramIdx) = 0;
  virtual bool ResizeView(int width, int height) = 0;
};

class IPlugVST3 : public IPlugAPIBase, public IPlugProcessor
{
public:
  explicit IPlugVST3(const Config& config)
      : IPlugAPIBase(config)
      , IPlugProcessor(config)
  {
  }

  // The idle timer may inform the host from its own thread while the wrapper
  // disconnects: the pointer is read and written as a whole.
  void SetVST3Host(IPlugVST3Host* host) { mVST3Host.store(host); }

  void BeginInformHostOfParamChange(int paramIdx) override
  {
    if (IPlugVST3Host* host = mVST3Host.load())
      host->BeginEdit(paramIdx);
  }
  void InformHostOfParamChange(int paramIdx, double normalizedValue) override
  {
    if (IPlugVST3Host* host = mVST3Host.load())
      host->PerformEdit(paramIdx, normalizedValue);
  }
  void EndInformHostOfParamChange(int paramIdx) override
  {
    if (IPlugVST3Host* host = mVST3Host.load())
      host->EndEdit(paramIdx);
  }
  bool EditorResize(int viewWidth, int viewHeight) override
  {
    IPlugAPIBase::EditorResize(viewWidth, viewHeight);
    IPlugVST3Host* host = mVST3Host.load();
    return host ? host->ResizeView(viewWidth, viewHeight) : false;
  }

private:
  std::atomic<IPlugVST3Host*> mVST3Host{nullptr};
};

} // namespace iplug
