// Ondrel: the host state. SerializeState and UnserializeState run on the
// thread the host chooses. The chunk is outside input (project files travel
// between machines): every length is checked against what the chunk holds,
// nothing is read outside it, and NaN or infinite values become defaults.

#include <array>
#include <cmath>
#include <limits>
#include <new>

#include <nlohmann/json.hpp>

#include "core/JsonAccess.h"
#include "core/Logger.h"
#include "core/MsgTag.h"
#include "core/Ondrel.h"
#include "core/ParamIndex.h"

namespace odl
{

namespace
{
constexpr int kStateParamCount = 362;

struct ExtrasKey
{
  const char* key;
  int param;
};

constexpr ExtrasKey kExtrasKeys[] = {{"upper.lfo1.sync", 181},      {"upper.lfo1.syncDiv", 182},
                                     {"lower.lfo1.sync", 183},      {"lower.lfo1.syncDiv", 184},
                                     {"patch.lfo2Sync", 185},       {"patch.lfo2SyncDiv", 186},
                                     {"patch.lower.lfo2Sync", 187}, {"patch.lower.lfo2SyncDiv", 188}};

int StateParamIndex(int k)
{
  return k <= 180 ? k : k + 8;
}

constexpr int kLengthMissing = -1;  // the length field itself does not fit
constexpr int kLengthOverflow = -2; // the announced end lies beyond any position

// Reads a length-prefixed string; a negative length or one whose bytes do not
// fit in the chunk gives the empty text. Returns the position after the
// announced bytes (which may lie beyond the chunk: a later read there finds
// nothing), kLengthMissing or kLengthOverflow. Nothing outside the chunk is
// ever read, and the position never moves backwards.
int ReadLenientString(const iplug::IByteChunk& chunk, int pos, std::string& out)
{
  int32_t n = 0;
  const int after = chunk.Get(&n, pos);
  if (after < 0)
    return kLengthMissing;
  out.clear();
  const int64_t next = static_cast<int64_t>(after) + (n > 0 ? n : 0);
  if (next > std::numeric_limits<int>::max())
    return kLengthOverflow;
  if (n > 0 && n <= chunk.Size() - after)
    out.assign(reinterpret_cast<const char*>(chunk.GetData()) + after, static_cast<size_t>(n));
  return static_cast<int>(next);
}

bool ExpandedTones(const std::string& bankState)
{
  const nlohmann::json j = ParseJson(bankState);
  if (j.is_discarded() || !j.is_object())
    return false;
  auto it = j.find("expandedTones");
  return it != j.end() && it->is_boolean() && it->get<bool>();
}
} // namespace

std::string Ondrel::BuildStateExtras() const
{
  nlohmann::json params = nlohmann::json::object();
  nlohmann::json ccMap = nlohmann::json::object();
  for (const auto& e : kExtrasKeys)
  {
    params[e.key] = ParamNormalized(e.param);
    const double cc = ParamValue(e.param + kCcMapBase);
    const long rounded = std::isfinite(cc) ? std::lround(cc) : -1;
    if (rounded >= 0 && rounded <= 127)
      ccMap[e.key] = rounded;
  }
  nlohmann::json extras = {{"v", 2}, {"params", params}};
  if (!ccMap.empty())
    extras["ccMap"] = ccMap;
  return extras.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Ondrel::StateExtrasValues Ondrel::ReadStateExtras(const std::string* text) const
{
  nlohmann::json extras;
  if (text)
    extras = ParseJson(*text);
  if (extras.is_discarded() || !extras.is_object())
    extras = nlohmann::json::object();
  const auto paramsIt = extras.find("params");
  const auto ccIt = extras.find("ccMap");
  const bool haveParams = paramsIt != extras.end() && paramsIt->is_object();
  const bool haveCc = ccIt != extras.end() && ccIt->is_object();
  StateExtrasValues out;
  for (size_t i = 0; i < std::size(kExtrasKeys); ++i)
  {
    const ExtrasKey& e = kExtrasKeys[i];
    double d = GetParam(e.param)->GetDefault(true);
    if (haveParams)
    {
      auto v = paramsIt->find(e.key);
      if (v != paramsIt->end() && v->is_number())
      {
        const double x = v->get<double>();
        d = std::isnan(x) ? d : std::fmin(std::fmax(x, 0.0), 1.0);
      }
    }
    int cc = -1;
    if (haveCc)
    {
      auto v = ccIt->find(e.key);
      if (v != ccIt->end() && v->is_number_integer())
      {
        const int64_t n = v->get<int64_t>();
        if (n >= 0 && n <= 127)
          cc = static_cast<int>(n);
      }
    }
    out.normalized[i] = d;
    out.cc[i] = cc;
  }
  return out;
}

void Ondrel::ApplyStateExtrasValues(const StateExtrasValues& values)
{
  for (size_t i = 0; i < std::size(kExtrasKeys); ++i)
  {
    const ExtrasKey& e = kExtrasKeys[i];
    GetParam(e.param)->SetNormalized(values.normalized[i]);
    MarkParamDirty(e.param);
    GetParam(e.param + kCcMapBase)->Set(values.cc[i]);
  }
  RebuildMidiCcCache();
}

void Ondrel::ApplyStateExtras(const std::string* text)
{
  ApplyStateExtrasValues(ReadStateExtras(text));
}

bool Ondrel::SerializeState(iplug::IByteChunk& chunk) const
{
  try
  {
    return WriteStateChunk(chunk);
  }
  catch (const std::bad_alloc&)
  {
    return false; // the chunk could not grow
  }
}

bool Ondrel::WriteStateChunk(iplug::IByteChunk& chunk) const
{
  for (int k = 0; k < kStateParamCount; ++k)
  {
    const double v = ParamValue(StateParamIndex(k));
    chunk.Put(&v);
  }
  std::string bank;
  {
    std::lock_guard<std::mutex> lock(mBankStateMutex);
    bank = mBankState;
  }
  chunk.PutStr(bank);
  // The names of the open direct MIDI ports (empty when closed; kept under
  // the ports' own lock, as the host may save from any thread).
  chunk.PutStr(mMidiPortIo ? mMidiPortIo->InputName() : std::string());
  chunk.PutStr(mMidiPortIo ? mMidiPortIo->OutputName() : std::string());
  chunk.PutStr(BuildStateExtras());
  return true;
}

int Ondrel::UnserializeState(const iplug::IByteChunk& chunk, int startPos)
{
  // A state is applied whole or not at all: all of it is read (every text
  // copied and parsed) before the first value changes, so a chunk shorter
  // than the parameter block, or memory running out while reading, leaves
  // the instance as it was.
  std::array<double, kStateParamCount> values{};
  int pos = startPos;
  for (int k = 0; k < kStateParamCount; ++k)
  {
    pos = chunk.Get(&values[static_cast<size_t>(k)], pos);
    if (pos < 0)
      return -1;
  }
  // The texts after the block, as far as they are there; each missing one
  // ends the reading (see the returns below).
  std::string bank, inName, outName, extras;
  const int afterBank = ReadLenientString(chunk, pos, bank);
  const int afterIn = afterBank < 0 ? afterBank : ReadLenientString(chunk, afterBank, inName);
  const int afterOut = afterIn < 0 ? afterIn : ReadLenientString(chunk, afterIn, outName);
  const int afterExtras = afterOut < 0 ? afterOut : ReadLenientString(chunk, afterOut, extras);
  const bool expanded = afterBank >= 0 && ExpandedTones(bank);
  const StateExtrasValues extrasValues = ReadStateExtras(afterExtras >= 0 ? &extras : nullptr);

  for (int k = 0; k < kStateParamCount; ++k)
  {
    const double v = values[static_cast<size_t>(k)];
    iplug::IParam* p = GetParam(StateParamIndex(k));
    p->Set(std::isfinite(v) ? v : p->GetDefault()); // NaN and infinities become the default
  }
  // Every parameter reaches the engine (at the next block) and the page.
  for (int i = 0; i < kNumParams; ++i)
    OnParamChange(i, iplug::kPresetRecall, -1);
  mResendAllParams.store(1);
  RebuildMidiCcCache();

  const bool effectEdition = mEdition == Edition::Effect;
  if (!effectEdition)
  {
    SetEditorSize(kLogicalEditorWidth, kLogicalEditorHeight);
    ResetEditorWindowSize();
  }
  if (effectEdition)
    SetSizeConstraints(900, 900, 200, 200);
  else
    SetSizeConstraints(910, 100000, expanded ? 1000 : 650, 100000);
  // The page could not be handed a bank state too large for one call to
  // it; the text is still the project's, kept as it came so that the host's
  // next save has it whole, until the page sends a state of its own.
  if (!TaggedMessageFits(kMsgTagBankStateRestore, bank.size()))
    ODL_LOG("UnserializeState: the bank state of %zu bytes is too large to be sent to the page; kept for the host's "
            "state, the page starts without it",
            bank.size());
  {
    // No usable bank state clears it.
    std::lock_guard<std::mutex> lock(mBankStateMutex);
    mBankState = std::move(bank);
    mExpandedTones = expanded;
  }
  ApplyStateExtrasValues(extrasValues);
  if (afterBank < 0)
    return pos; // the wanted ports stay as they are
  if (afterIn < 0)
  {
    SetWantedPorts(std::string(), std::string(), false);
    return afterBank;
  }
  SetWantedPorts(std::move(inName), std::move(outName), true);
  if (afterOut < 0)
    return afterIn;
  return afterExtras < 0 ? afterOut : afterExtras;
}

int Ondrel::EndOfWholeState(const iplug::IByteChunk& chunk, int startPos) const
{
  // The parameter block, then the four texts, each an int32 length and its
  // bytes (a negative length stands for an empty text); a state of an older
  // layout ends after the block or after any of the texts.
  if (startPos < 0 || chunk.Size() - startPos < kStateParamCount * static_cast<int>(sizeof(double)))
    return -1;
  int pos = startPos + kStateParamCount * static_cast<int>(sizeof(double));
  constexpr int kTexts = 4; // bank state, input port, output port, extras
  for (int text = 0; text < kTexts && pos < chunk.Size(); ++text)
  {
    int32_t n = 0;
    const int after = chunk.Get(&n, pos);
    if (after < 0 || n > chunk.Size() - after)
      return -1;
    pos = after + (n > 0 ? n : 0);
  }
  return pos;
}

void Ondrel::SetWantedPorts(std::string in, std::string out, bool restore)
{
  {
    std::lock_guard<std::mutex> lock(mPortNameMutex);
    mWantedInPort = std::move(in);
    mWantedOutPort = std::move(out);
  }
  mPortRestorePending.store(restore ? 1 : 0);
}

std::string Ondrel::GetBankState() const
{
  std::lock_guard<std::mutex> lock(mBankStateMutex);
  return mBankState;
}

void Ondrel::SetBankState(const std::string& text)
{
  std::lock_guard<std::mutex> lock(mBankStateMutex);
  mBankState = text;
}

void Ondrel::GetWantedPorts(std::string& in, std::string& out) const
{
  std::lock_guard<std::mutex> lock(mPortNameMutex);
  in = mWantedInPort;
  out = mWantedOutPort;
}

} // namespace odl
