#pragma once
// TemporaryFileFault: while an instance lives, creating a new file whose name
// begins with ".odl-" (the file writer's temporary files) fails with the
// given errno, as a full disk, a quota, an exhausted inode table or a folder
// that refuses new files would make it fail. The test program links with
// --wrap=open (TemporaryFileFault.cpp), so every other open is the real one.
// One thread at a time.

namespace odl::test
{

class TemporaryFileFault
{
public:
  explicit TemporaryFileFault(int error);
  ~TemporaryFileFault();
  TemporaryFileFault(const TemporaryFileFault&) = delete;
  TemporaryFileFault& operator=(const TemporaryFileFault&) = delete;

  // Creations refused so far.
  int Refused() const;
};

} // namespace odl::test
