#include "MidiTestSupport.h"

namespace odl::test
{

UseMidiSystem::UseMidiSystem(std::shared_ptr<FakeMidiSystem> system)
{
  Ondrel::SetMidiBackendFactory([system] { return std::make_unique<FakeMidiBackend>(system); });
}

UseMidiSystem::~UseMidiSystem()
{
  InstallEmptyDefault();
}

void UseMidiSystem::InstallEmptyDefault()
{
  Ondrel::SetMidiBackendFactory([] { return std::make_unique<FakeMidiBackend>(std::make_shared<FakeMidiSystem>()); });
}

namespace
{
// Before any test runs: no instance of this program reaches the machine's sequencer.
const bool kInstalled = (UseMidiSystem::InstallEmptyDefault(), true);
} // namespace

} // namespace odl::test
