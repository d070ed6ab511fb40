#pragma once
// The web view's browser arguments in the AAX builds. The editor's page is
// laid out at a device scale of 1 (the editor sizes itself in physical pixels
// there), so "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS" must hold
// "--force-device-scale-factor" before a web view is created.
//
// Setting an environment variable races with every other thread that reads
// the environment, so the variable is prepared once per process, before the
// first instance is constructed - before any thread of ours (idle timers, MIDI
// ports) exists. Opening the editor later only reads it.

#include <optional>
#include <string>

namespace odl::aax
{

constexpr const char* kBrowserArgumentsVariable = "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";
constexpr const char* kForceDeviceScale = "--force-device-scale-factor=1";

// The value to set given the current one (null: not set), or nothing when
// the current value already names a device scale factor.
std::optional<std::string> BrowserArgumentsWithDeviceScale(const char* current);

// Sets the variable for the whole process when it needs the argument.
// Returns true when it changed it.
bool PrepareBrowserArguments();

} // namespace odl::aax
