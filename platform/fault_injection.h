// Injected file faults for tests: a test arms "the Nth operation of one kind fails with this
// error", and the file backends ask before each operation whether it is the one. The seam is
// shared by every library of the process (it lives in the shared platform library) and is
// driven through the C API in qv_platform.h. Disarmed, it only counts.
#pragma once

namespace qv::platform {

// The operations that can be made to fail.
enum class FileOp {
  kCreate,  // creating a file or a folder
  kWrite,   // writing a block of bytes to a file (an in-OS copy counts as one write)
  kSync,    // forcing a file or a folder to the disk
  kRename,  // giving a file its final name
};

// Counts one operation of `op`; returns 0 to let it go ahead, or the error number it must
// fail with.
int InjectedFault(FileOp op);

}  // namespace qv::platform
