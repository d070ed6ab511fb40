// ondrel-editor: the editor helper program of the plug-in builds. The plug-in
// starts it when the host opens the editor, with the host's X11 window:
//   ondrel-editor --parent <window id> [--width W --height H] [--host-pid P]
//                 [--dev-tools] [--context-menus]
// Its standard input and output are the socket to the plug-in: framed
// commands in (PipeFrameReader), one JSON object per line out. It ends on
// "quit", at the end of its input, when its window or the host's window goes,
// and when the plug-in's process dies. Ending, it says so ({"ev":"quit"} with
// its exit code), ends its page's web process and closes its window; the
// plug-in started it as the leader of a process group of its own, which its
// WebKit processes share. "ping" is answered {"ev":"pong"} at once.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include <glib-unix.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "editor/helper/HelperWindow.h"
#include "platform/PipeFrameReader.h"
#include "platform/CallbackGuard.h"

namespace
{
struct InputState
{
  odl::helper::HelperWindow* window = nullptr;
  iplug::PipeFrameReader reader;
  // Read before the window existed, handled once it does.
  std::deque<iplug::PipeFrameReader::Frame> early;
};

// Starting takes long on a busy machine, and the editor may be closed
// meanwhile: what the plug-in has sent so far is read without waiting, and
// true comes back when that is "quit" or the end of the input (nothing is
// worth starting then). Other commands are kept for the window.
bool QuitBeforeStarting(InputState& state)
{
  for (;;)
  {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0)
      return false;
    char buf[65536];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof(buf));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return true;
    state.reader.Feed(buf, static_cast<size_t>(n));
    iplug::PipeFrameReader::Frame frame;
    while (state.reader.Next(frame))
    {
      if (frame.name == "quit")
        return true;
      state.early.push_back(std::move(frame));
    }
    if (state.reader.Failed())
      return true;
  }
}

gboolean OnInput(GIOChannel* channel, GIOCondition condition, gpointer data)
{
  const auto body = [&]() -> gboolean
  {
    auto* state = static_cast<InputState*>(data);
    if (condition & G_IO_IN)
    {
      char buf[65536];
      const ssize_t n = ::read(g_io_channel_unix_get_fd(channel), buf, sizeof(buf));
      if (n > 0)
      {
        state->reader.Feed(buf, static_cast<size_t>(n));
        iplug::PipeFrameReader::Frame frame;
        while (state->reader.Next(frame))
          state->window->HandleFrame(frame);
        if (state->reader.Failed())
        {
          std::fprintf(stderr, "ondrel-editor: malformed command stream\n");
          state->window->Quit(5);
          return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
      }
      if (n < 0 && errno == EINTR)
        return G_SOURCE_CONTINUE;
    }
    state->window->Quit(0); // end of input: the plug-in has gone
    return G_SOURCE_REMOVE;
  };
  return iplug::CallbackGuard::Call("ondrel-editor[input]", gboolean(G_SOURCE_CONTINUE), body);
}

struct ParentWatch
{
  odl::helper::HelperWindow* window = nullptr;
  pid_t hostPid = 0;
};

// The thread that started us has ended; the host may live on (we are then
// a child of another of its threads).
gboolean OnParentThreadEnded(gpointer data)
{
  auto* watch = static_cast<ParentWatch*>(data);
  if (watch->hostPid <= 0 || ::getppid() != watch->hostPid)
  {
    watch->window->Quit(0);
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

bool ParseLong(const char* text, long& out)
{
  char* end = nullptr;
  errno = 0;
  out = std::strtol(text, &end, 10);
  return errno == 0 && end && *end == '\0' && end != text;
}
} // namespace

int main(int argc, char** argv)
{
  odl::helper::HelperWindow::Options options;
  long hostPid = 0;
  for (int i = 1; i < argc; ++i)
  {
    long v = 0;
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--parent") == 0 && hasValue && ParseLong(argv[i + 1], v) && v > 0)
      options.parent = static_cast<unsigned long>(v), ++i;
    else if (std::strcmp(argv[i], "--width") == 0 && hasValue && ParseLong(argv[i + 1], v) && v > 0)
      options.width = static_cast<int>(v), ++i;
    else if (std::strcmp(argv[i], "--height") == 0 && hasValue && ParseLong(argv[i + 1], v) && v > 0)
      options.height = static_cast<int>(v), ++i;
    else if (std::strcmp(argv[i], "--host-pid") == 0 && hasValue && ParseLong(argv[i + 1], v))
      hostPid = v, ++i;
    else if (std::strcmp(argv[i], "--dev-tools") == 0)
      options.devTools = true;
    else if (std::strcmp(argv[i], "--context-menus") == 0)
      options.contextMenus = true;
  }
  if (options.parent == 0)
  {
    std::fprintf(stderr, "usage: ondrel-editor --parent <X11 window id> [--width W --height H]\n");
    return 2;
  }

  // A late start, for tests (a cold disk, a busy machine): while the file
  // named exists, and two minutes at most, nothing is read.
  if (const char* hooks = std::getenv("ODL_HELPER_TEST_HOOKS"); hooks && std::strcmp(hooks, "1") == 0)
    if (const char* hold = std::getenv("ODL_HELPER_TEST_HOLD_FILE"); hold && *hold)
      for (int waited = 0; waited < 120000 && ::access(hold, F_OK) == 0; waited += 10)
        ::usleep(10000);

  // Ends with the plug-in's process, even one that dies without a word. The
  // signal comes when the thread that started us ends, which need not be the
  // end of the process: until the main loop can tell the two apart (below)
  // it is ignored, and the end of our input still tells.
  std::signal(SIGHUP, SIG_IGN);
  ::prctl(PR_SET_PDEATHSIG, SIGHUP);
  if (hostPid > 0 && ::getppid() != static_cast<pid_t>(hostPid))
    return 0;
  std::signal(SIGPIPE, SIG_IGN);
  // The host's file size limit is inherited; a cache that WebKit or the
  // graphics driver writes past it then gets an error (EFBIG) instead of the
  // signal that would end the editor. The disposition passes to the web
  // processes we start.
  std::signal(SIGXFSZ, SIG_IGN);

  InputState input;
  if (QuitBeforeStarting(input))
    return 0;

  // The host's window is an X11 window (XWayland on Wayland sessions), and
  // numbers stay in the C locale.
  ::setenv("GDK_BACKEND", "x11", 1);
  gtk_disable_setlocale();
  if (!gtk_init_check(&argc, &argv))
  {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "ondrel-editor: cannot open the X11 display \"%s\"\n", display ? display : "");
    return 3;
  }

  if (QuitBeforeStarting(input))
    return 0;
  odl::helper::HelperWindow window;
  if (!window.Create(options))
  {
    std::fprintf(stderr, "ondrel-editor: the host's window %lu is not there\n", options.parent);
    return 3;
  }
  ParentWatch parentWatch{&window, static_cast<pid_t>(hostPid)};
  g_unix_signal_add(SIGHUP, OnParentThreadEnded, &parentWatch);
  if (hostPid > 0 && ::getppid() != static_cast<pid_t>(hostPid))
    window.Quit(0);
  input.window = &window;
  while (!input.early.empty())
  {
    window.HandleFrame(input.early.front());
    input.early.pop_front();
  }
  GIOChannel* channel = g_io_channel_unix_new(STDIN_FILENO);
  g_io_add_watch(channel, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), OnInput, &input);
  g_io_channel_unref(channel);
  // It may have been told to quit already (its output failed, the host went).
  if (!window.Quitting())
    gtk_main();
  window.Destroy();
  return window.ExitCode();
}
