#pragma once
// EditorHelperDialogs: the file dialogs' part of the editor helper's protocol.
// The plug-in sends the command "dialog" with a non-zero id and the request as
// a JSON object (FileDialogRequestJson); the helper shows a chooser modal to
// the editor window and, once the user closes it, answers with one line:
//   {"ev":"dialog","id":n,"path":"/chosen/path"}   confirmed
//   {"ev":"dialog","id":n,"path":null}             cancelled (or refused)
// Only one dialog is open at a time: a second request while one is shown is
// answered "cancelled" at once.
//
// Paths travel as UTF-8 JSON strings; a chosen path that is not valid UTF-8
// cannot be handed on and is answered as cancelled.

#include <cstdint>
#include <optional>
#include <string>

namespace iplug
{

class EditorHelperDialogs
{
public:
  static constexpr const char* kCommand = "dialog";
  // Test builds of the helper only (environment "ODL_HELPER_TEST_HOOKS=1"):
  // "select <path>", then "accept" or "cancel", for the open chooser.
  static constexpr const char* kTestCommand = "dialog-test";

  // The answer line for a request (without the line feed); path null: cancelled.
  static std::string AnswerLine(uint64_t id, const std::string* path);

  // True when the line is a dialog answer; then id is set and path holds the
  // chosen path, or nothing when the dialog was cancelled. A path that is
  // empty, relative or holds a NUL counts as cancelled.
  static bool ParseAnswer(const std::string& line, uint64_t& id, std::optional<std::string>& path);
};

} // namespace iplug
