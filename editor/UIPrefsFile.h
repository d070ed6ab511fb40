#pragma once
// The editor page's user-interface preferences as the plug-in keeps them: one
// JSON object text, stored in "preferences.json" in the user data folder and
// handed back to every freshly loaded page. The plug-in reads one key itself,
// "knobMode" (how a mapped MIDI controller takes over a parameter), and when
// no file exists yet proposes the page's language from the user's locale.
// UI thread only; the knob mode travels to the audio thread as an atomic of
// the plug-in object.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace odl
{

enum KnobMode : int32_t
{
  kKnobModeJump = 0,
  kKnobModePickup = 1,
  kKnobModeScaling = 2,
};

class UIPrefsFile
{
public:
  // UserDataFolder / "preferences.json".
  static std::filesystem::path DefaultPath();

  // Whether a kept text of this many bytes can be handed back to the page
  // (in one call to it); the plug-in asks its editor delegate. Empty: any
  // size can.
  using ReachesThePage = std::function<bool(size_t keptBytes)>;

  // The kept text at start-up: the file's object, compact (so normalised,
  // not the file's bytes); empty when the file cannot be read, holds no
  // object or holds one too large to reach the page (each logged, and
  // `ignored`, when given, says which: "<path> was ignored (<why>)");
  // {"lang": defaultLang} when there is no file (none is written).
  static std::string Load(const std::filesystem::path& file, const std::string& defaultLang,
                          const ReachesThePage& reachesThePage = {}, std::string* ignored = nullptr);

  // A UIPrefs message from the page. A payload that is not exactly one JSON
  // object, or whose compact text could not reach the page, is refused
  // (false, logged; kept and the file unchanged). Otherwise kept = its
  // compact text and the object is written to the file, unless the file
  // would be larger than Load reads (the old file stays); a failed write is
  // logged and the kept text is updated all the same.
  static bool Save(const std::filesystem::path& file, const std::string& payload, std::string& kept,
                   const ReachesThePage& reachesThePage = {});

  // "jump" 0, "pickup" 1, anything else (also no text, no object, no string)
  // 2 "scaling"; exact and case-sensitive.
  static int32_t KnobModeOf(const std::string& kept);

  // "ja" when the user's locale (LC_ALL, else LC_MESSAGES, else LANG; the
  // first one set and not empty) begins with "ja" in any case, else "en".
  static std::string DefaultUILanguage();
  static std::string LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang);
};

} // namespace odl
