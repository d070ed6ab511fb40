#pragma once
// EditorHelperBackend: the web view of the plug-in builds on Linux. The
// browser (GTK 3 + WebKitGTK) never enters the host's process: a helper
// program of ours shows the page in a window that it moves into the host's
// X11 window, and the two talk over a socket pair that is the helper's
// standard input and output. Commands go out framed (PipeFrameReader); the
// page's messages and the helper's events come back one JSON object per line:
//   {"msg":...}                          a message the page posted
//   {"ev":"loaded"}                      the page finished loading
//   {"ev":"scale","value":s}             the desktop's scale of the monitor
//   {"ev":"result","id":n,"value":t}     the result text of a script (null:
//                                        failed), or of a clipboard read
//   {"ev":"dialog","id":n,"path":p}      a file dialog's answer (EditorHelperDialogs)
// Keys for the host's window ("key") and the clipboard ("clip-set",
// "clip-get") are the helper's: this process links no GUI library.
//
// Closing sends "quit", waits up to 250 ms for the helper to end, then kills
// it. A helper that dies on its own only closes the socket: the host goes on,
// and the next open starts a new helper.
//
// Threads: Open and Close on the host's UI thread; sends from any thread
// (serialised); Pump from the idle tick's thread. Nothing here blocks for
// long: a send that the helper does not take within two seconds gives the
// helper up as hung.

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <sys/types.h>

#include "platform/IWebView.h"
#include "platform/PipeLineReader.h"

namespace iplug
{

class EditorHelperBackend : public IWebViewBackend
{
public:
  static constexpr int kQuitWaitMs = 250;
  static constexpr int kSendTimeoutMs = 2000;
  static constexpr int kDialogPollMs = 50;

  EditorHelperBackend(IWebView& view, std::string helperPath);
  ~EditorHelperBackend() override;
  EditorHelperBackend(const EditorHelperBackend&) = delete;
  EditorHelperBackend& operator=(const EditorHelperBackend&) = delete;

  // "ondrel-editor" beside the module (or program) that holds this code.
  static std::string DefaultHelperPath();

  // parent: the host's X11 window id.
  bool Open(void* parent, int x, int y, int w, int h, float scale) override;
  void Close() override;
  void EvaluateJavaScript(const std::string& script, ScriptResult onResult = nullptr) override;
  void LoadHTML(const std::string& html) override;
  void LoadURL(const std::string& url) override;
  void LoadFile(const std::string& path) override;
  void SetBounds(int x, int y, int w, int h, float scale) override;
  void SetEnableDevTools(bool enable) override { mDevTools = enable; }
  void SetEnableContextMenus(bool enable) override { mContextMenus = enable; }
  bool SendHostKey(const HostKeyEvent& key) override;
  void SetZoom(float scale) override;
  bool SetClipboardText(const std::string& text) override;
  void RequestClipboardText(ClipboardResult onText) override;
  void Pump() override;
  int EventDescriptor() const override { return mFd; }

  // Shows a file dialog in the helper (request: a FileDialogRequestJson text)
  // and waits on the calling thread, the host's UI thread, until the user
  // closes it: the dialog is modal. True with the chosen path when confirmed.
  // The wait ends as "cancelled" when the helper dies or is stopped (the
  // editor closes) meanwhile. Lines that arrive during the wait are kept for
  // the next Pump, so nothing runs re-entrantly inside the dialog. May be
  // called from a handler that Pump called.
  bool RunDialog(const std::string& request, std::string& chosen);
  // A command without a method of its own (the helper's test hooks).
  bool SendCommand(const std::string& name, uint64_t id, const std::string& payload) { return Send(name, id, payload); }

  pid_t HelperPid() const { return mPid.load(); }
  bool IsHelperAlive() const { return mAlive.load(); }

private:
  bool Send(const std::string& name, uint64_t id, const std::string& payload);
  bool SendLocked(const std::string& bytes);
  void HandleLine(const std::string& line);
  // Ends the helper (quit, wait, kill) and reaps it; with the write lock held.
  void StopHelperLocked(bool askFirst);
  void FailPendingResults();

  IWebView& mView;
  const std::string mHelperPath;
  int mFd = -1;
  std::atomic<pid_t> mPid{-1};
  std::atomic<bool> mAlive{false};
  bool mDevTools = false;
  bool mContextMenus = false;

  std::mutex mWriteMutex; // sends and the helper's lifetime
  // One Pump at a time; recursive because a dialog is run from inside a
  // page message that Pump delivers (the preset actions).
  std::recursive_mutex mReadMutex;
  PipeLineReader mLines;
  std::deque<std::string> mDeferredLines; // read while a dialog waited

  std::mutex mResultMutex;
  uint64_t mNextId = 1;
  std::map<uint64_t, ScriptResult> mPendingResults;
};

} // namespace iplug
