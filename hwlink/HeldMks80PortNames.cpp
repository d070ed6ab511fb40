/*
 * Keeps two process-wide port names behind one mutex. The function-local statics are built on
 * first use under C++ rules for static initialization, and every read returns a copy taken under
 * the lock.
 */
#include "hwlink/HeldMks80PortNames.h"

namespace odl::hwlink
{

std::mutex& HeldMks80PortNames::Mutex()
{
  static std::mutex mutex;
  return mutex;
}

std::string& HeldMks80PortNames::InputName()
{
  static std::string name;
  return name;
}

std::string& HeldMks80PortNames::OutputName()
{
  static std::string name;
  return name;
}

void HeldMks80PortNames::SetInput(const std::string& name)
{
  std::lock_guard<std::mutex> lock(Mutex());
  InputName() = name;
}

void HeldMks80PortNames::SetOutput(const std::string& name)
{
  std::lock_guard<std::mutex> lock(Mutex());
  OutputName() = name;
}

std::string HeldMks80PortNames::Input()
{
  std::lock_guard<std::mutex> lock(Mutex());
  return InputName();
}

std::string HeldMks80PortNames::Output()
{
  std::lock_guard<std::mutex> lock(Mutex());
  return OutputName();
}

} // namespace odl::hwlink
