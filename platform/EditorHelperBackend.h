#pragma once
// EditorHelperBackend: the web view of the plug-in builds on Linux. The
// browser (GTK 3 + WebKitGTK) never enters the host's process: a helper
// program of ours shows the page in a window that it moves into the host's
// X11 window, and the two talk over a socket pair that is the helper's
// standard input and output. Commands go out framed (PipeFrameReader); the
// page's messages and the helper's events come back one JSON object per line:
//   {"msg":...}                          a message the page posted
//   {"ev":"loaded"}                      the page finished loading
//   {"ev":"loaded-other"}                other content (our error page) did
//   {"ev":"scale","value":s}             the desktop's scale of the monitor
//   {"ev":"result","id":n,"value":t}     the result text of a script (null:
//                                        failed), or of a clipboard read
//   {"ev":"dialog","id":n,"path":p}      a file dialog's answer (EditorHelperDialogs)
//   {"ev":"pong"}                        the answer to "ping"
//   {"ev":"quit","code":c}               the helper is ending by itself
// Keys for the host's window ("key") and the clipboard ("clip-set",
// "clip-get") are the helper's: this process links no GUI library.
//
// Nothing here waits for the helper. Every send is queued (HelperOutbox) and
// written as far as the socket takes it, without blocking, by the send itself
// and by every Pump; while the page has not loaded, and while the socket is
// full, a parameter's or a meter's newest value replaces the one still
// waiting. A helper that is slow to start is waited for (up to
// kStartLimitMs before it says anything at all). Once it has started it is
// asked "ping" when it has been quiet for kPingIntervalMs; a helper that does
// not answer within kUnresponsiveMs, or that ends while the editor is open
// (other than by its own choice, when the host's window went), is replaced by
// a new one, at most kMaxReplacements times per opening, each logged; the new
// helper loads the page again, and the page gets its whole state again.
// The socket's descriptor number stays the same for the backend's life (a
// new helper's socket takes its place), so a run loop that watches it goes
// on watching the right thing; once no helper is left it never becomes
// readable.
//
// Closing sends "quit" (as far as the socket takes it) and closes the socket,
// which the helper also reads as "quit"; the helper, which leads its own
// process group, is handed to the HelperReaper, which gives it kQuitGraceMs
// (kStartingQuitGraceMs while it is still starting) to end by itself before
// killing it and what is left of its group. Close returns at once.
//
// Threads: Open and Close on the host's UI thread; sends from any thread
// (serialised, never blocking); Pump from the idle tick's thread.

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>

#include "platform/HelperOutbox.h"
#include "platform/IWebView.h"
#include "platform/PipeLineReader.h"

namespace iplug
{

class EditorHelperBackend : public IWebViewBackend
{
public:
  // How long a helper let go may take to end by itself. Measured from the
  // moment it is let go to its exit, its page's web process ended: 0.2 to
  // 0.4 s with a loaded page on a loaded machine, up to 1.8 s with eight busy
  // loops more; a helper still starting when the editor closes ends within
  // 0.3 to 3 s. Beyond this it is killed with its process group.
  static constexpr int kQuitGraceMs = 5000;
  // A helper that has not said a word yet is still starting: it has no
  // window and no WebKit process, and ends as soon as it gets to read (its
  // first step). On a busy machine that can take longer than the above
  // (measured: up to 3.3 s with every core busy, more with twice as many
  // busy processes as cores); it is killed only when it has not ended by then.
  static constexpr int kStartingQuitGraceMs = 15000;
  static constexpr int kStartLimitMs = 60000;
  static constexpr int kPingIntervalMs = 2000;
  static constexpr int kUnresponsiveMs = 20000;
  static constexpr int kMaxReplacements = 3;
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
  void EvaluateLatestJavaScript(uint64_t key, const std::string& script) override;
  void LoadHTML(const std::string& html) override;
  void LoadURL(const std::string& url) override;
  void LoadFile(const std::string& path) override;
  void LoadPageText(const std::string& html) override;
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
  // A command without a method of its own (the helper's test hooks). False
  // when there is no helper or the queue is over its budget.
  bool SendCommand(const std::string& name, uint64_t id, const std::string& payload) { return Send(name, id, payload); }

  pid_t HelperPid() const { return mPid.load(); }
  bool IsHelperAlive() const { return mAlive.load(); }
  // Helpers started to replace one that ended or stopped answering.
  int Replacements() const { return mReplacements.load(); }

private:
  bool Send(const std::string& name, uint64_t id, const std::string& payload);
  bool SendLocked(const std::string& name, uint64_t id, const std::string& payload);
  // Shows something new ("html", "file" or "page"), also in a helper that
  // replaces this one; the page is not ready until it has loaded.
  void LoadPage(const char* command, const std::string& payload);
  // Writes what the socket takes now; false when the helper is gone.
  bool FlushLocked();
  bool SpawnLocked();
  void HandleLine(const std::string& line);
  // Reads what the helper wrote; true at the end of its output.
  bool ReadAvailable();
  // After a Pump's reading: pings, and the replacement of a helper that ended
  // or stopped answering.
  void WatchHelper(bool ended);
  void ReplaceHelperLocked(const char* why);
  // Leaves the socket's descriptor open but never readable (no helper).
  void ParkDescriptorLocked();
  void FailResults(const std::vector<uint64_t>& ids);
  void FailPendingResults();

  IWebView& mView;
  const std::string mHelperPath;
  int mFd = -1;
  std::atomic<pid_t> mPid{-1};
  std::atomic<bool> mAlive{false};
  std::atomic<int> mReplacements{0};
  bool mDevTools = false;
  bool mContextMenus = false;

  // Under mWriteMutex: the queue, the helper's lifetime and what a new helper
  // needs to show the same page.
  std::mutex mWriteMutex;
  HelperOutbox mOutbox;
  unsigned long mParentWindow = 0;
  int mWidth = 1, mHeight = 1;
  std::optional<std::pair<std::string, std::string>> mPageCommand; // name, payload
  std::optional<std::string> mSizePayload, mZoomPayload;
  bool mClosed = false;
  bool mGivenUp = false;
  bool mEnded = false;        // the current helper's output has ended
  bool mQuitByItself = false; // it said it ends with code 0 (its window went)
  bool mHeardAny = false;
  int mDroppedLogged = 0;
  std::chrono::steady_clock::time_point mSpawnedAt, mLastHeard;
  std::optional<std::chrono::steady_clock::time_point> mPingSentAt;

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
