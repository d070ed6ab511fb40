// Runs a fuzz target without libFuzzer (g++ builds, the test command): every
// file given, or every file in a folder given, is handed to the target's
// LLVMFuzzerTestOneInput whole and then cut at every shorter length (a file
// cut short by a full disk, an interrupted copy or a crashed host is the most
// common malformed input). The target checks its properties itself and
// aborts when one fails; the input it was given then is named on stderr.
//
//   build/release/tests/fuzz/fuzz_host_state tests/fuzz/corpus
//
// Exit status 0 when every input passed; 2 when no input was found (an empty
// or missing corpus is a mistake in the test, not a pass). The tests run in
// private folders (tests/support/PrivateUserFolders.h): a target's objects
// may read and write the user's settings.

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/PrivateUserFolders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

namespace
{
// What the target is working on, for the abort handler (written with write()
// alone there).
char gCurrent[1024] = "";

void OnAbort(int signal)
{
  const char prefix[] = "\nfuzz target failed on ";
  [[maybe_unused]] ssize_t ignored = ::write(2, prefix, sizeof prefix - 1);
  ignored = ::write(2, gCurrent, std::strlen(gCurrent));
  ignored = ::write(2, "\n", 1);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void Describe(const fs::path& file, size_t length, size_t whole)
{
  if (length == whole)
    std::snprintf(gCurrent, sizeof gCurrent, "%s (whole, %zu bytes)", file.c_str(), whole);
  else
    std::snprintf(gCurrent, sizeof gCurrent, "%s cut to its first %zu of %zu bytes", file.c_str(), length, whole);
}

bool ReadFile(const fs::path& file, std::vector<uint8_t>& out)
{
  std::ifstream in(file, std::ios::binary);
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}
} // namespace

int main(int argc, char** argv)
{
  const odl::test::PrivateUserFolders folders;
  std::signal(SIGABRT, OnAbort);
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i)
  {
    const fs::path arg = argv[i];
    std::error_code ec;
    if (fs::is_directory(arg, ec))
    {
      for (const auto& entry : fs::directory_iterator(arg, ec))
        if (entry.is_regular_file())
          files.push_back(entry.path());
    }
    else if (fs::is_regular_file(arg, ec))
      files.push_back(arg);
    else
    {
      std::fprintf(stderr, "%s: no such file or folder: %s\n", argv[0], arg.c_str());
      return 2;
    }
  }
  std::sort(files.begin(), files.end());
  if (files.empty())
  {
    std::fprintf(stderr, "usage: %s FILE-OR-FOLDER... (no input found)\n", argv[0]);
    return 2;
  }
  size_t inputs = 0;
  for (const auto& file : files)
  {
    std::vector<uint8_t> bytes;
    if (!ReadFile(file, bytes))
    {
      std::fprintf(stderr, "%s: cannot read %s\n", argv[0], file.c_str());
      return 2;
    }
    for (size_t length = bytes.size() + 1; length-- > 0;)
    {
      Describe(file, length, bytes.size());
      // An exact-size copy, so a read one byte past the input is caught by
      // the sanitizers; never a null pointer, not even for no bytes (as
      // libFuzzer hands them).
      const std::unique_ptr<uint8_t[]> input(new uint8_t[length]);
      std::copy_n(bytes.begin(), length, input.get());
      LLVMFuzzerTestOneInput(input.get(), length);
      ++inputs;
    }
  }
  std::printf("%s: %zu files, %zu inputs (each file whole and cut at every length): all passed\n", argv[0],
              files.size(), inputs);
  return 0;
}
