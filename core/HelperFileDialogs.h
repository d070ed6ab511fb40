#pragma once
// HelperFileDialogs: the file dialogs of the plug-in builds on Linux. The
// editor helper program shows them (a GTK file chooser modal to the editor
// window); this side sends the request and waits for the answer. Without an
// open editor helper (no editor, another web view) every dialog is cancelled.

#include <functional>
#include <memory>

#include "core/FileDialogs.h"
#include "platform/IWebView.h"

namespace odl
{

class HelperFileDialogs : public FileDialogs
{
public:
  // Returns the editor's current web-view backend (null while closed).
  using BackendSource = std::function<std::shared_ptr<iplug::IWebViewBackend>()>;

  explicit HelperFileDialogs(BackendSource source)
      : mSource(std::move(source))
  {
  }

  bool Show(const FileDialogRequest& request, std::filesystem::path& chosen) override;

private:
  BackendSource mSource;
};

} // namespace odl
