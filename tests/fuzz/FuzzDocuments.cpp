// libFuzzer target: patch documents and library paths come from outside
// (files shared between users, the editor page). Any byte string must be
// survived as
//  - a library path: ResolveLibraryPath either refuses it or gives a path
//    that lies inside the root;
//  - a document: when it passes the check it is applied as a whole patch and
//    as a tone, every parameter stays within 0..1 and the instrument renders
//    finite audio afterwards.
//
//   cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DODL_FUZZ=ON
//   cmake --build build/fuzz --target fuzz_documents
//   ./build/fuzz/tests/fuzz/fuzz_documents -max_total_time=60 -max_len=16384 NEW_DIR tests/fuzz/corpus_documents

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/Ondrel.h"
#include "documents/DocumentApplier.h"
#include "documents/PatchDocument.h"
#include "documents/PresetLibrary.h"
#include "platform/IPlugTimer.h"

namespace fs = std::filesystem;

namespace
{
odl::Ondrel& Instance()
{
  static std::unique_ptr<odl::Ondrel> plug = []
  {
    iplug::IPlugAPIBase::SetTimerFactory([](iplug::Timer::Callback cb, int ms)
                                         { return iplug::Timer::CreateManual(std::move(cb), ms); });
    auto p = std::make_unique<odl::Ondrel>(iplug::InstanceInfo{});
    p->SetSampleRate(48000.0);
    p->OnReset();
    return p;
  }();
  return *plug;
}

void CheckLibraryPath(const std::string& text)
{
  const fs::path root = "/library/root";
  fs::path resolved;
  if (!odl::ResolveLibraryPath(text, root, resolved))
    return;
  const fs::path rel = resolved.lexically_relative(root);
  if (rel.empty() || rel.is_absolute() || *rel.begin() == ".." || resolved.string().find('\0') != std::string::npos)
    std::abort();
  for (const auto& element : rel)
    if (element == "..")
      std::abort();
}

void CheckDocument(const std::string& text)
{
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !odl::IsPatchDocument(doc))
    return;
  odl::Ondrel& plug = Instance();
  nlohmann::json values = nlohmann::json::object();
  odl::LoadPatchDocument(plug, doc, values);
  odl::LoadToneDocument(plug, doc, text.size() % 2 == 0, text.size() % 3 == 0, values);
  for (const auto& [key, v] : values.items())
    if (!v.is_number() || !(v.get<double>() >= 0.0 && v.get<double>() <= 1.0))
      std::abort();
  const nlohmann::json saved = odl::BuildPatchDocument(plug);
  for (const char* part : {"toneA", "toneB"})
    for (const auto& [key, v] : saved["patch"][part]["params"].items())
      if (!(v.get<double>() >= 0.0 && v.get<double>() <= 1.0))
        std::abort();
  double left[256], right[256];
  double* outs[2] = {left, right};
  iplug::IMidiMsg note;
  note.MakeNoteOnMsg(60, 100, 0);
  plug.ProcessMidiMsg(note);
  for (int b = 0; b < 12; ++b) // past the load's fade
    plug.ProcessBlock(nullptr, outs, 256);
  plug.ClearOutgoingMidi();
  note.MakeNoteOffMsg(60, 0);
  plug.ProcessMidiMsg(note);
  for (int i = 0; i < 256; ++i)
    if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
      std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckLibraryPath(text);
  CheckDocument(text);
  return 0;
}
