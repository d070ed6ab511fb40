/*
 * Plays the host while a module describes itself, then lets tests read back everything it was
 * told. RecordingCollection owns each descriptor it hands out and copies its own `mFailing` into
 * it at creation, so a failure must be set before the module asks for a descriptor. AddEffect
 * casts the descriptor back to RecordingDescriptor, so only descriptors from this collection may
 * be passed in. Each descriptor call goes through Record, which refuses the call named in
 * `mFailing` and otherwise appends the value. The recorded vectors are public for direct
 * inspection.
 */
#pragma once
// The host side of our AAX description interface for the tests: a collection
// and descriptors that keep everything they are told. A collection can be
// told to give no descriptor, and a descriptor to fail one kind of call.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "aax/IAaxCollection.h"

namespace odl::aax::test
{

class RecordingDescriptor : public IAaxEffectDescriptor
{
public:
  Result AddName(const char* name) override { return Record(mNames, std::string(name), "AddName"); }
  Result AddCategory(uint32_t category) override { return Record(mCategories, category, "AddCategory"); }
  Result DescribeSetup(const PlugInSetup& setup) override { return Record(mSetups, setup, "DescribeSetup"); }
  Result AddProcPtr(ProcKind kind, CreateProc proc) override
  {
    return Record(mProcs, std::make_pair(kind, proc), "AddProcPtr");
  }

  // Returns the first procedure registered for the kind, or nullptr when there is none.
  CreateProc Proc(ProcKind kind) const
  {
    for (const auto& [k, p] : mProcs)
      if (k == kind)
        return p;
    return nullptr;
  }

  std::vector<std::string> mNames;
  std::vector<uint32_t> mCategories;
  std::vector<PlugInSetup> mSetups;
  std::vector<std::pair<ProcKind, CreateProc>> mProcs;
  std::string mFailing; // the call that fails, if any

private:
  // Compares the stored call name with `call` as text. A match returns kErrorInvalidArgument
  // without recording, so a refused call leaves its list unchanged.
  template <typename T, typename V> Result Record(std::vector<T>& list, V&& value, const char* call)
  {
    if (mFailing == call)
      return kErrorInvalidArgument;
    list.push_back(std::forward<V>(value));
    return kSuccess;
  }
};

class RecordingCollection : public IAaxCollection
{
public:
  IAaxEffectDescriptor* NewDescriptor() override
  {
    // Counted even when refused, so a test can see that a descriptor was asked for.
    ++mDescriptorRequests;
    if (!mGiveDescriptors)
      return nullptr;
    mDescriptors.push_back(std::make_unique<RecordingDescriptor>());
    mDescriptors.back()->mFailing = mFailing;
    return mDescriptors.back().get();
  }
  Result AddEffect(const char* effectId, IAaxEffectDescriptor* descriptor) override
  {
    mEffects.emplace_back(effectId, static_cast<RecordingDescriptor*>(descriptor));
    return kSuccess;
  }
  Result AddPackageName(const char* name) override
  {
    mPackageNames.emplace_back(name);
    return kSuccess;
  }
  Result SetManufacturerName(const char* name) override
  {
    mManufacturer = name;
    return kSuccess;
  }
  Result SetPackageVersion(uint32_t version) override
  {
    mVersion = version;
    return kSuccess;
  }

  bool mGiveDescriptors = true;
  std::string mFailing;
  int mDescriptorRequests = 0;
  // Owns the descriptors. The raw pointers in `mEffects` stay valid only as long as this
  // collection lives.
  std::vector<std::unique_ptr<RecordingDescriptor>> mDescriptors;
  std::vector<std::pair<std::string, RecordingDescriptor*>> mEffects;
  std::vector<std::string> mPackageNames;
  std::string mManufacturer;
  uint32_t mVersion = 0;
};

} // namespace odl::aax::test
