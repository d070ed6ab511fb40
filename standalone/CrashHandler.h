#pragma once
// CrashHandler: when the program dies (a fatal signal, std::terminate, abort
// or a pure virtual call) it writes a short text report, "ondrel-crash.txt"
// in the temporary folder, and one "FATAL: ..." line to the log, then lets
// the process die as it would have. Everything done at the moment of the
// crash is async-signal-safe: no locks, no allocation, plain write(2) calls
// into files opened without following symbolic links (mode 0600). Only the
// first fatal event of a process writes; a second thread failing meanwhile
// waits for it and then dies the same way.

namespace odl::app
{

class CrashHandler
{
public:
  // Installs the handlers once per process (later calls do nothing) and logs
  // where the report would go.
  static void Install();
};

} // namespace odl::app
