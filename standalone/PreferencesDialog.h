#pragma once
// PreferencesDialog: the audio and MIDI settings (File > Preferences...).
// Audio: driver (PulseAudio, JACK, ALSA or the null driver), devices, buffer
// size and sample rate, applied with Apply or OK; below them what the audio
// runs on now (the null driver when the chosen one has no device or does not
// open; a driver without any device also brings "Please check the audio
// settings" after Apply or OK). MIDI: the output port and
// the input ports as a check-box list (every checked port is opened and
// merged); a port that cannot be opened is unchecked again and the user is
// told why. Cancel puts the audio settings back. UI thread, modal.

#include <gtk/gtk.h>

namespace odl::app
{

class AppHost;

class PreferencesDialog
{
public:
  // Runs the dialog; true when it ended with OK (the settings are written).
  static bool Run(GtkWindow* parent, AppHost& host);
};

} // namespace odl::app
