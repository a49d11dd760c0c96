/*
 * Implements two byte streams behind TStream: one over a growable in-memory buffer and one over a
 * POSIX file descriptor. Each keeps its own read/write position. The memory stream clamps that
 * position to its data, while the file stream uses positional pread and pwrite and never moves the
 * descriptor's offset. File failures become EInOutError carrying a German text, the file name and
 * the system's error string.
 */
#include "platform/Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Exception.h"
#include "platform/PlatformTexts.h"

namespace kavro {

size_t TMemoryStream::Read(void* buffer, size_t count) {
  // Clamped at 0 so that a position past the end reads nothing. For example, size 10, position 7
  // and count 5 give n = 3 and a new position of 10.
  const int64_t available = std::max<int64_t>(0, Size() - FPosition);
  const size_t n = static_cast<size_t>(std::min<int64_t>(available, static_cast<int64_t>(count)));
  if (n > 0) std::memcpy(buffer, FData.data() + FPosition, n);
  FPosition += static_cast<int64_t>(n);
  return n;
}

void TMemoryStream::Write(const void* buffer, size_t count) {
  const size_t end = static_cast<size_t>(FPosition) + count;
  if (end > FData.size()) FData.resize(end);
  if (count > 0) std::memcpy(FData.data() + FPosition, buffer, count);
  FPosition = static_cast<int64_t>(end);
}

void TMemoryStream::Seek(int64_t position) {
  FPosition = std::clamp<int64_t>(position, 0, Size());
}

void TMemoryStream::SetSize(int64_t size) {
  FData.resize(static_cast<size_t>(std::max<int64_t>(0, size)));
  // Shrinking below the position pulls the position back to the new end. Growing fills the new
  // bytes with zeros.
  FPosition = std::min(FPosition, Size());
}

namespace {
[[noreturn]] void ThrowFileError(const char* what, const std::string& fileName, int err) {
  throw EInOutError(std::string(what) + " \"" + fileName + "\": " + std::strerror(err));
}
}  // namespace

TFileStream::TFileStream(const std::string& fileName, Mode mode) : FFileName(fileName) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::OpenRead: flags |= O_RDONLY; break;
    case Mode::OpenReadWrite: flags |= O_RDWR; break;
    case Mode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case Mode::OpenOrCreate: flags |= O_RDWR | O_CREAT; break;
  }
  // Permission 0666 applies only when O_CREAT creates the file, and the process umask reduces it.
  FHandle = ::open(fileName.c_str(), flags, 0666);
  if (FHandle < 0) {
    ThrowFileError(mode == Mode::Create || mode == Mode::OpenOrCreate
                       ? texts::kFileNotCreated
                       : texts::kFileNotOpened,
                   fileName, errno);
  }
  struct stat st {};
  // open succeeds on a directory for read-only access, so the descriptor is checked and closed
  // here before the stream would try to read from it.
  if (::fstat(FHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(FHandle);
    FHandle = -1;
    ThrowFileError(texts::kFileNotOpened, fileName, EISDIR);
  }
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

size_t TFileStream::Read(void* buffer, size_t count) {
  for (;;) {
    // pread leaves the descriptor offset alone, and a result of 0 means end of file. EINTR
    // restarts the call.
    const ssize_t n = ::pread(FHandle, buffer, count, FPosition);
    if (n >= 0) {
      FPosition += n;
      return static_cast<size_t>(n);
    }
    if (errno != EINTR) ThrowFileError(texts::kFileReadError, FFileName, errno);
  }
}

void TFileStream::Write(const void* buffer, size_t count) {
  const char* p = static_cast<const char*>(buffer);
  // pwrite may write fewer bytes than asked, so the loop continues from where it stopped until all
  // count bytes are out.
  while (count > 0) {
    const ssize_t n = ::pwrite(FHandle, p, count, FPosition);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowFileError(texts::kFileWriteError, FFileName, errno);
    }
    p += n;
    count -= static_cast<size_t>(n);
    FPosition += n;
  }
}

int64_t TFileStream::Size() const {
  struct stat st {};
  if (::fstat(FHandle, &st) != 0) ThrowFileError(texts::kFileReadError, FFileName, errno);
  return st.st_size;
}

void TFileStream::Seek(int64_t position) {
  // There is no upper limit: a file position past the end is allowed, and a later Write there
  // extends the file, with the gap reading as zeros.
  FPosition = std::max<int64_t>(0, position);
}

void TFileStream::SetSize(int64_t size) {
  if (::ftruncate(FHandle, size) != 0) ThrowFileError(texts::kFileWriteError, FFileName, errno);
  FPosition = std::min(FPosition, size);
}

void TFileStream::Sync() {
  if (::fsync(FHandle) != 0) ThrowFileError(texts::kFileWriteError, FFileName, errno);
}

}  // namespace kavro
