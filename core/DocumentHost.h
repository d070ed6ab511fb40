#pragma once
// DocumentHost: what the document layer (documents/) needs of the plug-in
// object: its parameters, loading a document into them, the file and folder
// dialogs, messages to the page and the sound sent to the MKS-80. The
// plug-in object implements it; the document layer sees nothing else of it,
// so it links the core without the core knowing it.
//
// Threads: the UI thread only (the page's preset actions), as every call of
// the plug-in object that it forwards to.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "core/DumpHandOffs.h"

namespace iplug
{
class IPluginBase;
}

namespace odl
{

class FileDialogs;
class PresetLibraryWorker;

class DocumentHost
{
public:
  // The parameters documents read (values, defaults) and the version text
  // they record; documents change values only through SetParamFromDocument.
  virtual const iplug::IPluginBase& DocumentParams() const = 0;

  // A load: BeginDocumentLoad fades the output out and releases the named
  // layers' notes (and resets the effects); values set with
  // SetParamFromDocument until EndDocumentLoad reach the engine together once
  // the fade is silent.
  virtual void BeginDocumentLoad(double fadeSeconds, bool releaseUpper, bool releaseLower, bool resetEffects) = 0;
  virtual void SetParamFromDocument(int paramIdx, double normalized) = 0;
  virtual void EndDocumentLoad() = 0;
  // Sets whether applied values are kept from the MKS-80 (non-zero: no IPR
  // message leaves for them) and returns the previous setting.
  virtual uint8_t ExchangeMks80EchoSuppression(uint8_t suppress) = 0;
  // The program number and the four APR messages of the current sound to the
  // MKS-80; returns how many messages were sent.
  virtual int SendCurrentSoundToMks80() = 0;

  // The dialogs, and the folders the folder picker handed
  // out during this instance's life.
  virtual FileDialogs& GetFileDialogs() = 0;
  virtual void RememberPickedFolder(const std::filesystem::path& folder) = 0;
  virtual bool WasFolderPicked(const std::filesystem::path& folder) const = 0;

  // The page: a JSON message with its tag (or its text, as SerializeJsonForUI
  // writes it), and the longest message text the page takes in one piece (in
  // bytes).
  virtual void SendJsonToPage(int msgTag, const nlohmann::json& value) = 0;
  virtual void SendTextToPage(int msgTag, const std::string& text) = 0;
  virtual size_t MaxPageMessageLength() const = 0;

  // The instance's scanner of the preset library (documents/), which lives
  // as long as the object.
  virtual PresetLibraryWorker& GetPresetLibraryWorker() = 0;

  // The bulk-dump operations of the MKS-80 link (see Ondrel::RunDumpPresetAction).
  virtual nlohmann::json RunDumpPresetAction(const std::string& operation, const nlohmann::json& request,
                                             const DumpSaveDialog& saveDialog,
                                             const DumpFolderDialog& folderDialog) = 0;

protected:
  // Never deleted through this interface: the plug-in object owns itself.
  ~DocumentHost() = default;
};

} // namespace odl
