#pragma once
// AppSettings: the standalone program's audio and MIDI choices and their file
// "settings.ini" (sections [audio] and [midi], "key=value" lines). The file
// is read whole and written through a temporary file renamed over it, so a
// failed write never leaves half a file. UI thread only.

#include <filesystem>
#include <string>

namespace odl::app
{

// The audio back ends: RtAudio's PulseAudio, JACK and ALSA, and our null
// driver (a paced thread; no device).
enum class AudioDriverType
{
  Pulse = 0,
  Jack = 1,
  Alsa = 2,
  Null = 3
};

struct AppSettings
{
  int driverType = static_cast<int>(AudioDriverType::Pulse);
  std::string audioInDev = "Default Device";
  std::string audioOutDev = "Default Device";
  int in1 = 1, in2 = 2, out1 = 1, out2 = 2;
  int bufferSize = 512;
  int sampleRate = 44100;
  std::string midiInDev = "off";
  std::string midiOutDev = "off";
  int midiInChan = 0, midiOutChan = 0;

  bool operator==(const AppSettings&) const = default;

  // Reads `path`; keys the file lacks get the "missing key" values ("Built-in
  // Input", "no input", ...). A number outside its range (below) is never
  // used: the key gets its default and a log line says so, so a bad value
  // cannot stop the program at every start, and the next write replaces it.
  // false (and the record unchanged) when the file does not exist or cannot
  // be read (a file above the settings-file size limit is not read).
  bool Read(const std::filesystem::path& path);
  // Writes every key; false when the file could not be written (the old one
  // is then left as it was).
  bool Write(const std::filesystem::path& path) const;
};

// The drivers' names as the Preferences dialog lists them, by type.
inline constexpr const char* kDriverTypeNames[] = {"PulseAudio", "JACK", "ALSA", "Null (no audio device)"};
inline const char* DriverTypeName(int driverType)
{
  return driverType >= 0 && driverType <= 3 ? kDriverTypeNames[driverType] : "unknown driver";
}

// The buffer sizes offered in the Preferences dialog.
inline constexpr int kBufferSizes[] = {32, 64, 96, 128, 192, 256, 512, 1024, 2048, 4096, 8192};

// The ranges in which a setting is used (the null driver runs all of them).
// The engine sizes its delay lines by the rate: a rate far above any sound
// card's would take seconds and gigabytes at each start.
inline constexpr int kMinSampleRate = 8000;
inline constexpr int kMaxSampleRate = 384000;
inline constexpr int kMinBufferSize = 16;
inline constexpr int kMaxBufferSize = 8192;
// Audio channels are numbered from 1; no interface has more.
inline constexpr int kMaxAudioChannel = 1024;

} // namespace odl::app
