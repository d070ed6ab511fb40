// Renders a short demo of factory presets as WAV files through the plug-in
// core: each preset is loaded as a whole patch, as "loadPatch" does, and
// plays a phrase in its register (a bass line, chords, a melody or single
// hits, depending on the folder).
//
//   odl_factory_preset_demo <output folder> [presets per folder (3)]
//
// scripts/render_preset_demo.sh builds it, runs it and draws a spectrogram
// of every file with sox.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "FactorySoundDesign.h"
#include "core/Ondrel.h"
#include "documents/DocumentApplier.h"
#include "documents/FactoryPresets.h"
#include "platform/IPlugTimer.h"

namespace fs = std::filesystem;

namespace
{
constexpr int kRate = 48000;

struct NoteEvent
{
  double at;     // seconds
  double length; // seconds
  int note;
};

// A phrase around the register: basses and leads a line, pads and keys
// chords, everything else single notes.
std::vector<NoteEvent> Phrase(const std::string& path, int base)
{
  const bool line =
      path.find("Bass") != std::string::npos || path.rfind("Lead/", 0) == 0 || path.rfind("Woodwinds/", 0) == 0;
  const bool chords = path.rfind("Pad", 0) == 0 || path.rfind("Brass", 0) == 0 || path.rfind("Keyboard", 0) == 0;
  std::vector<NoteEvent> ev;
  if (line)
  {
    const int steps[] = {0, 0, 7, 12, 10, 7, 5, 3};
    for (int i = 0; i < 8; ++i)
      ev.push_back({0.25 * i, 0.2, base + steps[i]});
  }
  else if (chords)
  {
    for (int n : {0, 4, 7, 11})
      ev.push_back({0.0, 1.2, base + n});
    for (int n : {-3, 0, 4, 7})
      ev.push_back({1.4, 1.2, base + n});
  }
  else
  {
    for (int i = 0; i < 4; ++i)
      ev.push_back({0.6 * i, 0.4, base + (i % 2 ? 7 : 0)});
  }
  return ev;
}

void WriteWav(const fs::path& file, const std::vector<float>& interleaved)
{
  std::ofstream f(file, std::ios::binary);
  auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t bytes = static_cast<uint32_t>(interleaved.size() * 2);
  f.write("RIFF", 4);
  u32(36 + bytes);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(2);
  u32(kRate);
  u32(kRate * 4);
  u16(4);
  u16(16);
  f.write("data", 4);
  u32(bytes);
  for (float x : interleaved)
  {
    const float c = x > 1.f ? 1.f : (x < -1.f ? -1.f : x);
    u16(static_cast<uint16_t>(static_cast<int16_t>(c * 32767.f)));
  }
}
} // namespace

int main(int argc, char** argv)
{
  if (argc < 2)
  {
    std::fprintf(stderr, "usage: odl_factory_preset_demo <output folder> [presets per folder]\n");
    return 2;
  }
  const fs::path out = argv[1];
  const int perFolder = argc > 2 ? std::atoi(argv[2]) : 3;
  fs::create_directories(out);
  iplug::IPlugAPIBase::SetTimerFactory([](iplug::Timer::Callback cb, int ms)
                                       { return iplug::Timer::CreateManual(std::move(cb), ms); });

  // Evenly spread presets of each folder.
  std::map<std::string, std::vector<size_t>> folders;
  for (size_t i = 0; i < odl::kFactoryPresetCount; ++i)
  {
    const std::string path = odl::kFactoryPresetTable[i].path;
    folders[path.substr(0, path.find('/'))].push_back(i);
  }
  for (const auto& [folder, rows] : folders)
  {
    for (int k = 0; k < perFolder && k < static_cast<int>(rows.size()); ++k)
    {
      const size_t row = rows[static_cast<size_t>(k) * rows.size() / static_cast<size_t>(perFolder)];
      const std::string path = odl::kFactoryPresetTable[row].path;
      auto plug = std::make_unique<odl::Ondrel>(iplug::InstanceInfo{});
      plug->SetSampleRate(kRate);
      plug->OnReset();
      nlohmann::json values = nlohmann::json::object();
      odl::LoadPatchDocument(*plug, nlohmann::json::parse(odl::kFactoryPresetTable[row].document), values);

      const std::vector<NoteEvent> phrase = Phrase(path, odl::factory::PresetRegister(path));
      const int total = static_cast<int>(3.5 * kRate);
      std::vector<float> audio;
      std::vector<double> l(64), r(64);
      double* outs[2] = {l.data(), r.data()};
      const int start = 4800; // after the load's fade
      for (int pos = 0; pos < total; pos += 64)
      {
        for (const NoteEvent& e : phrase)
        {
          const int on = start + static_cast<int>(e.at * kRate);
          const int off = start + static_cast<int>((e.at + e.length) * kRate);
          iplug::IMidiMsg m;
          if (on >= pos && on < pos + 64)
          {
            m.MakeNoteOnMsg(e.note, 100, on - pos);
            plug->ProcessMidiMsg(m);
          }
          if (off >= pos && off < pos + 64)
          {
            m.MakeNoteOffMsg(e.note, off - pos);
            plug->ProcessMidiMsg(m);
          }
        }
        plug->ProcessBlock(nullptr, outs, 64);
        plug->ClearOutgoingMidi();
        for (int i = 0; i < 64; ++i)
        {
          audio.push_back(static_cast<float>(l[static_cast<size_t>(i)]));
          audio.push_back(static_cast<float>(r[static_cast<size_t>(i)]));
        }
      }
      std::string name = path;
      for (char& c : name)
        if (c == '/' || c == ' ' || c == '&')
          c = '_';
      WriteWav(out / (name.substr(0, name.size() - 4) + ".wav"), audio);
      std::printf("%s\n", path.c_str());
    }
  }
  return 0;
}
