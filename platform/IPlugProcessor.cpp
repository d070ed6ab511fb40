/*
 * Reads the channel counts from the configuration's "in-out" text and gives the default audio and
 * MIDI output behaviour. ProcessBlock copies inputs to outputs or silences them. SendMidiMsg and
 * SendSysEx append to fixed-size buffers sized in the constructor, counted by mNOutMidi and
 * mNOutSysEx.
 */
#include "platform/IPlugProcessor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace iplug
{

bool ParseChannelIO(const char* text, int& nIn, int& nOut)
{
  if (!text)
    return false;
  char* end = nullptr;
  const long in = std::strtol(text, &end, 10);
  // Example: "1-2" gives 1 input and 2 outputs; text with no dash after the first number fails.
  if (end == text || *end != '-')
    return false;
  const char* outText = end + 1;
  const long out = std::strtol(outText, &end, 10);
  if (end == outText || in < 0 || out < 0 || in > 64 || out > 64)
    return false;
  nIn = static_cast<int>(in);
  nOut = static_cast<int>(out);
  return true;
}

IPlugProcessor::IPlugProcessor(const Config& config)
    : mLatency(config.latency)
    , mPlugType(config.plugType)
    , mDoesMidiIn(config.plugDoesMidiIn)
    , mDoesMidiOut(config.plugDoesMidiOut)
    , mOutMidi(kMaxOutputMidi)
    , mOutSysEx(kMaxOutputSysEx)
{
  // When the text does not parse, the channel counts keep whatever values they already held.
  ParseChannelIO(config.channelIOStr, mNInChannels, mNOutChannels);
}

void IPlugProcessor::ProcessBlock(sample** inputs, sample** outputs, int nFrames)
{
  // Default: pass inputs through where there are any, silence otherwise.
  for (int c = 0; c < mNOutChannels; ++c)
  {
    if (!outputs || !outputs[c])
      continue;
    if (inputs && c < mNInChannels && inputs[c])
      std::memmove(outputs[c], inputs[c], sizeof(sample) * static_cast<size_t>(nFrames));
    else
      std::fill(outputs[c], outputs[c] + nFrames, 0.0);
  }
}

bool IPlugProcessor::SendMidiMsg(const IMidiMsg& msg)
{
  if (!mDoesMidiOut || mNOutMidi >= kMaxOutputMidi)
    return false;
  mOutMidi[static_cast<size_t>(mNOutMidi++)] = msg;
  return true;
}

bool IPlugProcessor::SendSysEx(const ISysEx& msg)
{
  if (!mDoesMidiOut || mNOutSysEx >= kMaxOutputSysEx || !msg.mData || msg.mSize <= 0 || msg.mSize > kMaxSysExBytes)
    return false;
  SysExOut& out = mOutSysEx[static_cast<size_t>(mNOutSysEx++)];
  out.mOffset = msg.mOffset;
  out.mSize = msg.mSize;
  // The bytes are copied into the slot's own storage, so the caller's buffer need not outlive the
  // call.
  std::memcpy(out.mData.data(), msg.mData, static_cast<size_t>(msg.mSize));
  return true;
}

} // namespace iplug
