// The main function of every benchmark program: it runs in folders of its own
// (tests/support/PrivateUserFolders.h: a home with its XDG folders, a runtime
// and a temporary folder), removed at its end, as the test programs do, so a
// plug-in object made by a benchmark never writes the user's log, settings or
// presets.

#include <benchmark/benchmark.h>

#include "tests/support/PrivateUserFolders.h"

int main(int argc, char** argv)
{
  const odl::test::PrivateUserFolders folders;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
