// Ondrel: the choice of the direct MIDI ports to the MKS-80 (the page's
// MidiPortSelect and MidiPortRefresh, answered with MidiPortList) and their
// reopening after a restored state. UI thread.

#include <nlohmann/json.hpp>

#include "core/JsonAccess.h"
#include "core/Logger.h"
#include "core/MsgTag.h"
#include "core/Ondrel.h"
#include "core/OperationReply.h"

namespace odl
{

// Without a port object both lists stay empty; a selected name is filled only for a port that is
// open, so a closed direction reports "".
nlohmann::json Ondrel::BuildMidiPortList(const std::string& failedDirection, const std::string& failedName)
{
  nlohmann::json inputs = nlohmann::json::array();
  nlohmann::json outputs = nlohmann::json::array();
  std::string selectedIn;
  std::string selectedOut;
  if (mMidiPortIo)
  {
    for (auto& n : mMidiPortIo->ListInputs())
      inputs.push_back(std::move(n));
    for (auto& n : mMidiPortIo->ListOutputs())
      outputs.push_back(std::move(n));
    if (mMidiPortIo->IsInputOpen())
      selectedIn = mMidiPortIo->InputName();
    if (mMidiPortIo->IsOutputOpen())
      selectedOut = mMidiPortIo->OutputName();
  }
  nlohmann::json list = {
      {"inputs", inputs}, {"outputs", outputs}, {"selectedIn", selectedIn}, {"selectedOut", selectedOut}};
  // The openFailed report needs both strings non-empty, so the argument-less call in
  // MidiPortRestore sends the list without one.
  if (!failedDirection.empty() && !failedName.empty())
    list["openFailed"] = {{"direction", failedDirection}, {"name", failedName}};
  return list;
}

void Ondrel::SendMidiPortList(const std::string& failedDirection, const std::string& failedName)
{
  SendJsonToUI(*this, kMsgTagMidiPortList, BuildMidiPortList(failedDirection, failedName));
}

void Ondrel::MidiPortSelect(const std::string& payload)
{
  std::string failedDirection;
  std::string failedName;
  bool selected = false;
  bool selectedInput = false;
  std::string selectedName;
  // Malformed JSON or a non-object payload selects nothing, but still gets a port list reply and
  // marks the state dirty.
  const nlohmann::json j = ParseJson(payload);
  if (!j.is_discarded() && j.is_object())
  {
    const std::string direction = JsonGetString(j, "direction", std::string());
    const std::string name = JsonGetString(j, "name", std::string());
    const bool input = direction == "in";
    // Any direction other than "in" or "out" is treated the same way as a bad payload.
    if (input || direction == "out")
    {
      bool open = false;
      selected = true;
      selectedInput = input;
      selectedName = name;
      if (mMidiPortIo)
      {
        // An empty name closes that direction, any other name opens it; whether it worked is read
        // back from IsInputOpen/IsOutputOpen, not from the open call.
        if (name.empty())
          input ? mMidiPortIo->CloseInput() : mMidiPortIo->CloseOutput();
        else
          input ? mMidiPortIo->OpenInput(name) : mMidiPortIo->OpenOutput(name);
        open = input ? mMidiPortIo->IsInputOpen() : mMidiPortIo->IsOutputOpen();
      }
      // The page's name travels as an argument, never as the format.
      if (input)
        ODL_LOG("MidiPortSelect[in]: '%s' -> open=%d", name.c_str(), open ? 1 : 0);
      else
        ODL_LOG("MidiPortSelect[out]: '%s' -> open=%d", name.c_str(), open ? 1 : 0);
      // A close never counts as a failure. Without a port object open stays false, so every
      // non-empty name is reported as failed.
      if (!name.empty() && !open)
      {
        failedDirection = direction;
        failedName = name;
      }
    }
  }
  SendMidiPortList(failedDirection, failedName);
  // Runs after the reply is sent, and gets the requested name even when the open failed.
  if (selected)
    OnMidiPortSelected(selectedInput, selectedName);
  // The port names are part of the host state: the host marks the project
  // changed and saves it with them.
  DirtyParametersFromUI();
}

void Ondrel::MidiPortRestore()
{
  // exchange reads and clears the flag in one step, so each pending request restores once; a
  // second call finds 0 and returns.
  if (!mPortRestorePending.exchange(0))
    return;
  std::string in;
  std::string out;
  GetWantedPorts(in, out);
  bool inOpen = false;
  bool outOpen = false;
  if (mMidiPortIo)
  {
    // An empty wanted name closes that direction, so a restored state can also turn a port off.
    if (in.empty())
      mMidiPortIo->CloseInput();
    else
      mMidiPortIo->OpenInput(in);
    if (out.empty())
      mMidiPortIo->CloseOutput();
    else
      mMidiPortIo->OpenOutput(out);
    inOpen = mMidiPortIo->IsInputOpen();
    outOpen = mMidiPortIo->IsOutputOpen();
  }
  ODL_LOG("MidiPortRestore: in='%s' -> open=%d, out='%s' -> open=%d", in.c_str(), inOpen ? 1 : 0, out.c_str(),
          outOpen ? 1 : 0);
  SendMidiPortList();
  OnMidiPortsRestored();
}

} // namespace odl
