/*
 * Builds and runs the modal GTK preferences window over an AppHost: an audio section (driver,
 * devices, buffer size, sample rate and a label with what plays now) and a MIDI section (input
 * check boxes, channels, output port). All widgets and the host pointer sit in one Dialog on Run's
 * stack, which is passed as user data to every signal handler. MIDI ports and channels are applied
 * inside their handlers as soon as they change. Audio choices reach the settings only through
 * StoreAudio when Apply or OK is pressed. The filling flag is set around every change the code
 * makes to a combo or check box, so the handlers ignore the signals that such a change raises.
 */
#include "standalone/PreferencesDialog.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Logger.h"
#include "standalone/AppHost.h"
#include "platform/CallbackGuard.h"

namespace odl::app
{

namespace
{
// The sample rates on offer; a saved rate not in this list makes FillCombo select the first entry,
// 44100.
const int kRates[] = {44100, 48000, 88200, 96000};

struct Dialog
{
  AppHost* host = nullptr;
  GtkWidget* window = nullptr;
  GtkWidget* driver = nullptr;
  GtkWidget* inDev = nullptr; // the effect edition's audio input
  GtkWidget* outDev = nullptr;
  GtkWidget* running = nullptr; // what the audio runs on now
  GtkWidget* buffer = nullptr;
  GtkWidget* rate = nullptr;
  GtkWidget* midiOut = nullptr;
  GtkWidget* inChan = nullptr;
  GtkWidget* outChan = nullptr;
  GtkWidget* inputs = nullptr; // a box of check buttons
  bool filling = false;        // list changes made here are not the user's
};

// Blocks in a nested main loop until the user dismisses the box. The text comes from
// PortConflictText and depends on the kind of conflict.
void Warn(Dialog& d, bool mks80)
{
  GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(d.window), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK,
                                          "%s", PortConflictText(mks80));
  gtk_window_set_title(GTK_WINDOW(box), "Ondrel");
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}

// The chosen driver has no device: as at start-up, the user is asked to check
// the audio settings (the audio runs on the null driver meanwhile).
void CheckAudioSettings(Dialog& d)
{
  // The label is refreshed before the early return, so it is updated even when a device was found.
  gtk_label_set_text(GTK_LABEL(d.running), d.host->AudioStatus().c_str());
  if (!d.host->NoAudioDevice())
    return;
  GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(d.window), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK,
                                          "%s", kCheckAudioSettingsText);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", d.host->AudioStatus().c_str());
  gtk_window_set_title(GTK_WINDOW(box), kNoAudioDeviceTitle);
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}

// Replaces every item; the one equal to selected becomes active, otherwise the first; with no
// items nothing is active (-1). Example: items {"44100", "48000", ...} with selected "48000"
// activates index 1, and "22050" falls back to index 0. Clearing and selecting emit "changed", so
// a caller whose handler is already connected sets d.filling first.
void FillCombo(GtkWidget* combo, const std::vector<std::string>& items, const std::string& selected)
{
  gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(combo));
  int active = 0;
  for (size_t i = 0; i < items.size(); ++i)
  {
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), items[i].c_str());
    if (items[i] == selected)
      active = static_cast<int>(i);
  }
  gtk_combo_box_set_active(GTK_COMBO_BOX(combo), items.empty() ? -1 : active);
}

// GTK returns an allocated copy, or NULL when nothing is active; NULL becomes "", and the copy is
// freed.
std::string ComboText(GtkWidget* combo)
{
  gchar* t = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
  std::string s = t ? t : "";
  g_free(t);
  return s;
}

// Any toggle sends the whole set of checked labels to the host, not just the toggled one; the host
// answers with the names it could not open.
void OnInputToggled(GtkToggleButton* button, gpointer data)
{
  const auto body = [&]
  {
    (void)button;
    Dialog& d = *static_cast<Dialog*>(data);
    // This skips the toggles raised by the unchecking below and by the initial fill.
    if (d.filling)
      return;
    std::vector<std::string> wanted;
    GList* children = gtk_container_get_children(GTK_CONTAINER(d.inputs));
    for (GList* c = children; c; c = c->next)
      if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c->data)))
        wanted.emplace_back(gtk_button_get_label(GTK_BUTTON(c->data)));
    const std::vector<std::string> failed = d.host->ApplyMidiInputChecks(wanted);
    if (!failed.empty())
    {
      // Unchecking emits "toggled" again; with filling set, those calls return early instead of
      // re-sending the set in the middle of the loop.
      d.filling = true;
      for (GList* c = children; c; c = c->next)
        for (const std::string& f : failed)
          if (f == gtk_button_get_label(GTK_BUTTON(c->data)))
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c->data), FALSE);
      d.filling = false;
      // The warning wording depends on whether HeldByMks80 claims any of the failed inputs.
      const bool mks80 =
          std::any_of(failed.begin(), failed.end(), [](const std::string& f) { return HeldByMks80(MidiDir::In, f); });
      Warn(d, mks80);
    }
    // The list belongs to the caller, but the widgets in it do not, so only the list is freed.
    g_list_free(children);
  };
  iplug::CallbackGuard::Run("PreferencesDialog[inputs]", body);
}

void OnMidiOutChanged(GtkComboBox* combo, gpointer data)
{
  const auto body = [&]
  {
    (void)combo;
    Dialog& d = *static_cast<Dialog*>(data);
    if (d.filling)
      return;
    const std::string name = ComboText(d.midiOut);
    // The name is stored before opening, so choosing "off" is saved even though it opens nothing.
    d.host->Settings().midiOutDev = name;
    // A false result for "off" is not treated as a failure.
    if (!d.host->SelectMIDIDevice(MidiDir::Out, name) && name != "off")
    {
      d.filling = true;
      // Index 0 is selected with filling set, so this handler does not run again for it. The
      // setting becomes "off" and is written to disk before the warning.
      gtk_combo_box_set_active(GTK_COMBO_BOX(d.midiOut), 0);
      d.filling = false;
      d.host->Settings().midiOutDev = "off";
      d.host->WriteSettings();
      Warn(d, HeldByMks80(MidiDir::Out, name));
    }
  };
  iplug::CallbackGuard::Run("PreferencesDialog[MIDI output]", body);
}

// Uses the driver index active in the combo, not the saved driverType, so choosing a driver lists
// its devices before Apply. The saved device name is selected when it is present, otherwise the
// first. d.inDev is null when the host uses no audio input.
void RefillDevices(Dialog& d)
{
  d.filling = true;
  const int type = gtk_combo_box_get_active(GTK_COMBO_BOX(d.driver));
  std::vector<std::string> devices = d.host->OutputDevicesOf(type);
  // An empty list becomes a single "Default Device" item, so the combo always has one entry to
  // store.
  if (devices.empty())
    devices = {"Default Device"};
  FillCombo(d.outDev, devices, d.host->Settings().audioOutDev);
  if (d.inDev)
  {
    devices = d.host->InputDevicesOf(type);
    if (devices.empty())
      devices = {"Default Device"};
    FillCombo(d.inDev, devices, d.host->Settings().audioInDev);
  }
  d.filling = false;
}

void OnDriverChanged(GtkComboBox* combo, gpointer data)
{
  const auto body = [&]
  {
    (void)combo;
    Dialog& d = *static_cast<Dialog*>(data);
    if (!d.filling)
      RefillDevices(d); // the devices of the chosen driver; Apply or OK opens them
  };
  iplug::CallbackGuard::Run("PreferencesDialog[driver]", body);
}

// Copies the audio widgets into the settings without applying them; ChangeAudioDevices does that
// afterwards. A device combo with no active text leaves the saved name as it was.
void StoreAudio(Dialog& d)
{
  AppSettings& s = d.host->Settings();
  s.driverType = gtk_combo_box_get_active(GTK_COMBO_BOX(d.driver));
  const std::string dev = ComboText(d.outDev);
  if (!dev.empty())
    s.audioOutDev = dev;
  const std::string in = d.inDev ? ComboText(d.inDev) : std::string();
  if (!in.empty())
    s.audioInDev = in;
  // The combo texts are decimal numbers put there by FillCombo, so "48000" becomes 48000.
  s.bufferSize = std::atoi(ComboText(d.buffer).c_str());
  s.sampleRate = std::atoi(ComboText(d.rate).c_str());
}

// The channels take effect at once (Cancel puts them back).
void OnChannelChanged(GtkComboBox* combo, gpointer data)
{
  const auto body = [&]
  {
    Dialog& d = *static_cast<Dialog*>(data);
    if (d.filling)
      return;
    AppSettings& s = d.host->Settings();
    // Index 0 is "all" and indexes 1..16 are channels 1..16, so the index itself is stored, with 0
    // meaning all. max turns "nothing active" (-1) into 0.
    const int channel = std::max(0, gtk_combo_box_get_active(combo));
    (GTK_WIDGET(combo) == d.inChan ? s.midiInChan : s.midiOutChan) = channel;
    d.host->ApplyMidiChannels();
  };
  iplug::CallbackGuard::Run("PreferencesDialog[channels]", body);
}

// A section title over the rows that follow.
void Heading(GtkWidget* grid, int row, const char* text)
{
  GtkWidget* l = gtk_label_new(nullptr);
  gchar* markup = g_markup_printf_escaped("<b>%s</b>", text);
  gtk_label_set_markup(GTK_LABEL(l), markup);
  g_free(markup);
  gtk_widget_set_halign(l, GTK_ALIGN_START);
  // The first heading has no top margin; each later heading is set 8 px below the rows above it.
  gtk_widget_set_margin_top(l, row == 0 ? 0 : 8);
  // Spans both grid columns.
  gtk_grid_attach(GTK_GRID(grid), l, 0, row, 2, 1);
}

// Puts a start-aligned label in column 0 and the widget, stretched horizontally, in column 1. The
// widget is returned so the caller can keep it in Dialog.
GtkWidget* Row(GtkWidget* grid, int row, const char* label, GtkWidget* widget)
{
  GtkWidget* l = gtk_label_new(label);
  gtk_widget_set_halign(l, GTK_ALIGN_START);
  gtk_grid_attach(GTK_GRID(grid), l, 0, row, 1, 1);
  gtk_widget_set_hexpand(widget, TRUE);
  gtk_grid_attach(GTK_GRID(grid), widget, 1, row, 1, 1);
  return widget;
}
} // namespace

bool PreferencesDialog::Run(GtkWindow* parent, AppHost& host)
{
  Dialog d;
  d.host = &host;
  // A copy of the settings as they were when the dialog opened; Cancel restores it.
  const AppSettings snapshot = host.Settings();
  d.window = gtk_dialog_new_with_buttons("Preferences", parent, GTK_DIALOG_MODAL, "_Apply", GTK_RESPONSE_APPLY,
                                         "_Cancel", GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_OK, nullptr);
  GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(d.window));
  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
  gtk_container_set_border_width(GTK_CONTAINER(grid), 12);
  gtk_container_add(GTK_CONTAINER(area), grid);

  // A reference, so later reads of s see the live settings, including the "off" written below.
  const AppSettings& s = host.Settings();
  int row = 0;
  Heading(grid, row++, "Audio");
  d.driver = Row(grid, row++, "Driver", gtk_combo_box_text_new());
  for (const char* name : kDriverTypeNames)
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(d.driver), name);
  // A saved driverType outside 0..3 selects index 0.
  gtk_combo_box_set_active(GTK_COMBO_BOX(d.driver), s.driverType >= 0 && s.driverType <= 3 ? s.driverType : 0);
  // The input row exists only when the host uses audio input; otherwise d.inDev stays null, and
  // RefillDevices and StoreAudio skip it.
  if (host.UsesAudioInput())
    d.inDev = Row(grid, row++, "Input device", gtk_combo_box_text_new());
  d.outDev = Row(grid, row++, "Output device", gtk_combo_box_text_new());
  // This needs d.driver set active and the device combos created, so it comes after them.
  RefillDevices(d);
  d.buffer = Row(grid, row++, "Buffer size", gtk_combo_box_text_new());
  std::vector<std::string> sizes;
  for (int b : kBufferSizes)
    sizes.push_back(std::to_string(b));
  FillCombo(d.buffer, sizes, std::to_string(s.bufferSize));
  d.rate = Row(grid, row++, "Sample rate", gtk_combo_box_text_new());
  std::vector<std::string> rates;
  for (int r : kRates)
    rates.push_back(std::to_string(r));
  FillCombo(d.rate, rates, std::to_string(s.sampleRate));
  // The settings above are what was chosen; this is what plays (the null
  // driver when the chosen one has no device or did not open).
  d.running = gtk_label_new(host.AudioStatus().c_str());
  gtk_label_set_line_wrap(GTK_LABEL(d.running), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(d.running), 48);
  gtk_label_set_xalign(GTK_LABEL(d.running), 0.0f);
  Row(grid, row++, "Now running", d.running);

  host.ProbeMidiIO();
  Heading(grid, row++, "MIDI");
  // Input ports: every checked one is opened, and all of them play.
  d.inputs = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  // The inputs open now; they decide each box unless the saved choice is all inputs.
  const std::vector<std::string> open = host.MergedInputNames();
  int inputCount = 0;
  for (const std::string& name : host.MidiInputList())
  {
    // "off" and the all-inputs entry are choices, not ports, so they get no box.
    if (name == "off" || name == kAllInputs)
      continue;
    GtkWidget* check = gtk_check_button_new_with_label(name.c_str());
    // With all inputs saved, every port except the virtual input starts checked. Otherwise a box
    // is checked only if its port is open. Example: ports A, B and kVirtualInput under kAllInputs
    // give A and B checked.
    const bool checked =
        s.midiInDev == kAllInputs ? name != kVirtualInput : std::find(open.begin(), open.end(), name) != open.end();
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), checked);
    // Connected after the box is set, so its initial state does not call the handler.
    g_signal_connect(check, "toggled", G_CALLBACK(OnInputToggled), &d);
    gtk_box_pack_start(GTK_BOX(d.inputs), check, FALSE, FALSE, 0);
    ++inputCount;
  }
  if (inputCount == 0)
  {
    const char* why = host.NoIo() ? "(none in this run)"
                                  : (host.MidiAvailable() ? "(no MIDI input ports)" : "(no MIDI: no ALSA sequencer)");
    GtkWidget* none = gtk_label_new(why);
    gtk_widget_set_halign(none, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(d.inputs), none, FALSE, FALSE, 0);
  }
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  // The list never scrolls sideways. It grows with its content up to 200 px and then scrolls
  // vertically.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
  gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), 200);
  gtk_container_add(GTK_CONTAINER(scroller), d.inputs);
  GtkWidget* inputsLabel = gtk_label_new("Input ports");
  gtk_widget_set_halign(inputsLabel, GTK_ALIGN_START);
  gtk_widget_set_valign(inputsLabel, GTK_ALIGN_START);
  gtk_grid_attach(GTK_GRID(grid), inputsLabel, 0, row, 1, 1);
  gtk_widget_set_hexpand(scroller, TRUE);
  gtk_grid_attach(GTK_GRID(grid), scroller, 1, row++, 1, 1);
  // Item i of this list is channel i, with 0 = "all", which OnChannelChanged relies on.
  std::vector<std::string> chans = {"all"};
  for (int c = 1; c <= 16; ++c)
    chans.push_back(std::to_string(c));
  d.inChan = Row(grid, row++, "Input channel", gtk_combo_box_text_new());
  FillCombo(d.inChan, chans, s.midiInChan == 0 ? "all" : std::to_string(s.midiInChan));
  d.midiOut = Row(grid, row++, "Output port", gtk_combo_box_text_new());
  std::vector<std::string> outs = host.MidiOutputList();
  // An empty output list still gets an "off" item.
  if (outs.empty())
    outs = {"off"};
  // Checked only when MIDI is available, so a run without a sequencer keeps the saved port name.
  if (host.MidiAvailable() && std::find(outs.begin(), outs.end(), s.midiOutDev) == outs.end())
  {
    // The saved port is gone.
    host.Settings().midiOutDev = "off";
    host.WriteSettings();
  }
  FillCombo(d.midiOut, outs, host.Settings().midiOutDev);
  d.outChan = Row(grid, row++, "Output channel", gtk_combo_box_text_new());
  FillCombo(d.outChan, chans, s.midiOutChan == 0 ? "all" : std::to_string(s.midiOutChan));
  // Connected only after every combo is filled, so the fills above neither apply channels nor open
  // ports.
  g_signal_connect(d.inChan, "changed", G_CALLBACK(OnChannelChanged), &d);
  g_signal_connect(d.outChan, "changed", G_CALLBACK(OnChannelChanged), &d);
  g_signal_connect(d.midiOut, "changed", G_CALLBACK(OnMidiOutChanged), &d);
  g_signal_connect(d.driver, "changed", G_CALLBACK(OnDriverChanged), &d);
  gtk_widget_show_all(d.window);
  Logger::Instance().Log("Preferences: opened");

  bool ok = false;
  // gtk_dialog_run returns once per button press. Apply loops back and keeps the window open. Any
  // response other than Apply or OK, including closing the window, is handled as Cancel.
  for (;;)
  {
    const int response = gtk_dialog_run(GTK_DIALOG(d.window));
    if (response == GTK_RESPONSE_APPLY)
    {
      // Apply opens the chosen devices at once. It then refills the device combos from the
      // settings as they stand after the change, and updates the status label.
      StoreAudio(d);
      host.ChangeAudioDevices();
      RefillDevices(d);
      CheckAudioSettings(d);
      continue;
    }
    if (response == GTK_RESPONSE_OK)
    {
      StoreAudio(d);
      // ChangeAudioDevices runs only when Settings differs from ActiveSettings; the settings are
      // written in either case.
      if (!(host.ActiveSettings() == host.Settings()))
      {
        host.ChangeAudioDevices();
        CheckAudioSettings(d);
      }
      host.WriteSettings();
      ok = true;
    }
    else
    {
      // Cancel: the audio settings go back; MIDI ports opened meanwhile stay.
      AppSettings& now = host.Settings();
      // The port names are taken before the snapshot overwrites them, so they keep naming the
      // ports the MIDI handlers left open.
      const std::string midiIn = now.midiInDev, midiOut = now.midiOutDev;
      now = snapshot;
      now.midiInDev = midiIn;
      now.midiOutDev = midiOut;
      // The channels went back with the snapshot and are applied again; audio is reopened only if
      // the restored settings differ from the active ones.
      host.ApplyMidiChannels();
      if (!(host.ActiveSettings() == now))
        host.ChangeAudioDevices();
    }
    break;
  }
  // Destroying the window removes the widgets whose handlers point to d, before d leaves this
  // stack.
  gtk_widget_destroy(d.window);
  Logger::Instance().Log("Preferences: closed (%s)", ok ? "OK" : "cancelled");
  return ok;
}

} // namespace odl::app
