#pragma once
// IEditorDelegate: the editor side of a plug-in. Messages from the editor go
// to the plug-in through the ...FromUI operations (overridden by the API base);
// values and messages for the editor leave through the ...FromDelegate
// operations (turned into script calls by the web-view delegate). Everything
// here runs on the UI thread, except the editor size and its limits: a host
// may restore its state (which sets them) on any thread, so they are atomic.

#include <atomic>
#include <cstdint>

#include "platform/IPlugConstants.h"
#include "platform/IPlugMidi.h"

namespace iplug
{

class IEditorDelegate
{
public:
  explicit IEditorDelegate(int nParams)
      : mNParams(nParams)
  {
  }
  virtual ~IEditorDelegate() = default;

  // Editor window.
  virtual void* OpenWindow(void* parent)
  {
    (void)parent;
    return nullptr;
  }
  virtual void CloseEditorWindow() {}
  virtual void OnParentWindowResize(int width, int height)
  {
    (void)width;
    (void)height;
  }
  // Lets the plug-in bend a requested size; returns true when it changed it.
  virtual bool ConstrainEditorSize(int& width, int& height) const;
  bool HasEditor() const { return mHasEditor; }
  int GetEditorWidth() const { return mEditorWidth.load(); }
  int GetEditorHeight() const { return mEditorHeight.load(); }
  float GetEditorScale() const { return mEditorScale.load(); }
  void SetEditorSize(int width, int height)
  {
    mEditorWidth.store(width);
    mEditorHeight.store(height);
  }
  void SetEditorScale(float scale) { mEditorScale.store(scale); }
  // The display scale of the editor: the host's content scale factor when it
  // sends one (VST3 IPlugViewContentScaleSupport), else the desktop's scale
  // of the monitor that shows the editor. A change is passed on to
  // OnEditorScaleChanged.
  void SetHostContentScale(float scale)
  {
    if (!(scale > 0.f) || scale > 16.f)
      return;
    mHostScale.store(scale);
    ChangeEditorScale(scale);
  }
  void SetDesktopScale(float scale)
  {
    if (!(scale > 0.f) || scale > 16.f || mHostScale.load() > 0.f)
      return;
    ChangeEditorScale(scale);
  }
  virtual void OnEditorScaleChanged() {}
  // The parent window's client size as the host last reported it (physical
  // pixels; 0 x 0 while unknown).
  void SetParentClientSize(int width, int height)
  {
    mParentWidth.store(width);
    mParentHeight.store(height);
  }
  int GetParentClientWidth() const { return mParentWidth.load(); }
  int GetParentClientHeight() const { return mParentHeight.load(); }
  void SetSizeConstraints(int minW, int maxW, int minH, int maxH)
  {
    mMinWidth.store(minW);
    mMaxWidth.store(maxW);
    mMinHeight.store(minH);
    mMaxHeight.store(maxH);
  }
  int GetMinWidth() const { return mMinWidth.load(); }
  int GetMaxWidth() const { return mMaxWidth.load(); }
  int GetMinHeight() const { return mMinHeight.load(); }
  int GetMaxHeight() const { return mMaxHeight.load(); }

  // Plug-in to editor.
  virtual void OnParamChangeUI(int paramIdx, EParamSource source = kUnknown)
  {
    (void)paramIdx;
    (void)source;
  }
  virtual void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) = 0;
  virtual void SendControlValueFromDelegate(int ctrlTag, double normalizedValue) = 0;
  // True when the call was made; false when it was dropped (too long to run).
  virtual bool SendArbitraryMsgFromDelegate(int msgTag, int dataSize, const void* data) = 0;
  virtual void SendMidiMsgFromDelegate(const IMidiMsg& msg) = 0;

  // Editor to plug-in. Default bodies do nothing; the API base routes them.
  virtual bool OnMessage(int msgTag, int ctrlTag, int dataSize, const void* data)
  {
    (void)msgTag;
    (void)ctrlTag;
    (void)dataSize;
    (void)data;
    return false;
  }
  virtual void SendParameterValueFromUI(int paramIdx, double normalizedValue)
  {
    (void)paramIdx;
    (void)normalizedValue;
  }
  virtual void BeginInformHostOfParamChangeFromUI(int paramIdx) { (void)paramIdx; }
  virtual void EndInformHostOfParamChangeFromUI(int paramIdx) { (void)paramIdx; }
  virtual void SendArbitraryMsgFromUI(int msgTag, int ctrlTag, int dataSize, const void* data)
  {
    OnMessage(msgTag, ctrlTag, dataSize, data);
  }
  virtual void SendMidiMsgFromUI(const IMidiMsg& msg) { (void)msg; }
  // A key the page did not use (key code, UTF-8 text, modifiers).
  virtual bool OnKeyDown(int keyCode, const char* utf8, bool shift, bool alt, bool ctrl)
  {
    (void)keyCode;
    (void)utf8;
    (void)shift;
    (void)alt;
    (void)ctrl;
    return false;
  }

protected:
  int mNParams;
  bool mHasEditor = false;
  std::atomic<int> mEditorWidth{0};
  std::atomic<int> mEditorHeight{0};
  std::atomic<float> mEditorScale{1.f};
  std::atomic<int> mParentWidth{0}, mParentHeight{0};
  std::atomic<float> mHostScale{0.f};

private:
  void ChangeEditorScale(float scale)
  {
    if (mEditorScale.exchange(scale) != scale)
      OnEditorScaleChanged();
  }
  std::atomic<int> mMinWidth{0}, mMaxWidth{100000}, mMinHeight{0}, mMaxHeight{100000};
};

inline bool IEditorDelegate::ConstrainEditorSize(int& width, int& height) const
{
  const int minW = GetMinWidth(), maxW = GetMaxWidth(), minH = GetMinHeight(), maxH = GetMaxHeight();
  const int w = width < minW ? minW : (width > maxW ? maxW : width);
  const int h = height < minH ? minH : (height > maxH ? maxH : height);
  const bool changed = (w != width) || (h != height);
  width = w;
  height = h;
  return changed;
}

} // namespace iplug
