#pragma once
// AppPlugin: the plug-in object as the standalone program runs it (the
// instrument, Ondrel, or the effect edition, OndrelFx). The page's resize
// requests resize the program's window directly (there is no host to ask),
// and the MKS-80 port names kept in "standalone-midi.json" can be handed to
// the port restore.

#include <functional>
#include <string>

#include "core/Logger.h"
#include "standalone/EditorWindowSize.h"

namespace odl::app
{

template <class Base> class AppPlugin : public Base
{
public:
  using Base::Base;

  // UI thread: sets the window's content to this logical size.
  std::function<void(int width, int height)> resizeWindow;

  void ResizeEditorFromPage(int width, int height) override
  {
    const EditorWindowSize s =
        EditorWindowSize::ClampLogical(this->GetEdition(), width, height, this->GetExpandedTones());
    ODL_LOG("OnMessage[ResizeEditor APP]: logical=%dx%d, current=%dx%d", s.width, s.height, this->GetEditorWidth(),
            this->GetEditorHeight());
    if (s.width == this->GetEditorWidth() && s.height == this->GetEditorHeight())
      return;
    this->SetEditorSize(s.width, s.height);
    if (resizeWindow)
      resizeWindow(s.width, s.height);
  }

  // The ports the first idle ticks are to open.
  void RestoreMks80Ports(const std::string& in, const std::string& out)
  {
    if (in.empty() && out.empty())
      return;
    this->SetWantedPorts(in, out, true);
    ODL_LOG("StandaloneMidi: restore pending in='%s' out='%s'", in.c_str(), out.c_str());
  }
};

} // namespace odl::app
