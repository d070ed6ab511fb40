#include "editor/UIPrefsFile.h"

#include <cstdlib>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/FileAccess.h"
#include "core/Logger.h"
#include "core/UserFolders.h"
#include "platform/JsonParse.h"

namespace odl
{
namespace
{

std::string Compact(const nlohmann::json& value)
{
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

std::filesystem::path UIPrefsFile::DefaultPath()
{
  return UserDataFolder() / "preferences.json";
}

std::string UIPrefsFile::Load(const std::filesystem::path& file, const std::string& defaultLang,
                              const ReachesThePage& reachesThePage, std::string* ignored)
{
  const std::string pathText = PathToUtf8(file);
  const auto ignore = [&](const std::string& why)
  {
    if (ignored)
      *ignored = pathText + " was ignored (" + why + ")";
    return std::string();
  };
  std::error_code ec;
  // A dangling symbolic link counts as a file that is there: reading it fails
  // and is logged, and nothing is seeded over it.
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec)))
  {
    const std::string seeded = Compact(nlohmann::json{{"lang", defaultLang}});
    ODL_LOG("UIPrefs: %s not found, seeding lang=%s from OS locale", pathText.c_str(), defaultLang.c_str());
    return seeded;
  }
  nlohmann::json root;
  std::string error;
  if (!ReadJsonFile(file, root, error))
  {
    ODL_LOG("UIPrefs: load failed (%s)", error.c_str());
    return ignore("unreadable: " + error);
  }
  if (!root.is_object())
  {
    ODL_LOG("UIPrefs: %s is not a JSON object, ignoring", pathText.c_str());
    return ignore("not a JSON object");
  }
  std::string kept = Compact(root);
  // Kept, they would never reach the page: it starts with its own defaults,
  // as for a file that cannot be read.
  if (reachesThePage && !reachesThePage(kept.size()))
  {
    ODL_LOG("UIPrefs: %s holds %zu bytes of preferences, too large to be sent to the page, ignoring", pathText.c_str(),
            kept.size());
    return ignore(std::to_string(kept.size()) + " bytes of preferences, too large to be sent to the page");
  }
  ODL_LOG("UIPrefs: loaded %zu bytes from %s", kept.size(), pathText.c_str());
  return kept;
}

bool UIPrefsFile::Save(const std::filesystem::path& file, const std::string& payload, std::string& kept,
                       const ReachesThePage& reachesThePage)
{
  const nlohmann::json value = iplug::ParseJson(payload);
  if (value.is_discarded() || !value.is_object())
  {
    ODL_LOG("UIPrefs: ignoring malformed payload (%zu bytes)", payload.size());
    return false;
  }
  std::string compact = Compact(value);
  // Preferences the page could never get back are not kept, nor written
  // over the ones it can.
  if (reachesThePage && !reachesThePage(compact.size()))
  {
    ODL_LOG("UIPrefs: refused %zu bytes of preferences: too large to be sent back to the page; the previous ones stay",
            compact.size());
    return false;
  }
  kept = std::move(compact);
  // The file's bytes are logged, which the indentation can make many times
  // the message's; a file the loader would refuse is not written.
  const std::string text = JsonFileText(value);
  std::string error;
  if (WriteBytesToFile(file, text.data(), text.size(), error))
    ODL_LOG("UIPrefs: saved %zu bytes to %s", text.size(), PathToUtf8(file).c_str());
  else
    ODL_LOG("UIPrefs: save failed (%s)", error.c_str());
  return true;
}

int32_t UIPrefsFile::KnobModeOf(const std::string& kept)
{
  if (kept.empty())
    return kKnobModeScaling;
  const nlohmann::json value = iplug::ParseJson(kept);
  if (value.is_discarded() || !value.is_object())
    return kKnobModeScaling;
  const auto it = value.find("knobMode");
  if (it == value.end() || !it->is_string())
    return kKnobModeScaling;
  const std::string& mode = it->get_ref<const std::string&>();
  if (mode == "jump")
    return kKnobModeJump;
  if (mode == "pickup")
    return kKnobModePickup;
  return kKnobModeScaling;
}

std::string UIPrefsFile::LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang)
{
  const char* locale = nullptr;
  for (const char* candidate : {lcAll, lcMessages, lang})
  {
    if (candidate != nullptr && candidate[0] != '\0')
    {
      locale = candidate;
      break;
    }
  }
  if (locale != nullptr && (locale[0] == 'j' || locale[0] == 'J') && (locale[1] == 'a' || locale[1] == 'A'))
    return "ja";
  return "en";
}

std::string UIPrefsFile::DefaultUILanguage()
{
  return LanguageOfLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

} // namespace odl
