/*
 * Wraps POSIX calls for local files and folders, plus string helpers for "/"-separated paths. It
 * lists a folder with each entry's type, size and local modification time, creates folders
 * recursively, and finds the executable and current folder. Listing and creating throw exceptions
 * that carry the system error text. Rename, move and delete return false on failure.
 */
#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/Format.h"
#include "platform/PlatformTexts.h"

namespace kavro {
namespace {

// Closes the directory stream on every exit from ListDirectory, including the throws inside its
// loop.
struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

TDateTime LocalTimeOf(const struct timespec& utc) {
  // Nanoseconds are cut to whole milliseconds before the UTC value is moved to local time.
  const int64_t ms = static_cast<int64_t>(utc.tv_sec) * 1000 + utc.tv_nsec / 1000000;
  return UtcToLocal(MillisecondsToDateTime(ms + static_cast<int64_t>(kUnixEpochDays) * 86400000LL));
}

}  // namespace

std::string SysErrorMessage(int errorNumber) {
  char buffer[256];
  // The GNU variant returns a pointer that may or may not be the buffer.
  return ::strerror_r(errorNumber, buffer, sizeof buffer);
}

std::vector<TFileSystemEntry> ListDirectory(const std::string& dir) {
  DirHandle handle(::opendir(dir.c_str()));
  if (!handle) {
    const int err = errno;
    // A missing path or a non-folder is reported as not found; any other error, such as missing
    // permission, is reported as unreadable.
    if (err == ENOENT || err == ENOTDIR)
      throw EDirectoryNotFoundException(Format(texts::kDirectoryNotFound, dir.c_str()));
    throw EInOutError(Format(texts::kDirectoryNotReadable, dir.c_str(), SysErrorMessage(err).c_str()));
  }
  const int dirFd = ::dirfd(handle.get());
  std::vector<TFileSystemEntry> entries;
  for (;;) {
    // readdir returns null both at the end and on error, so only a cleared errno tells the two
    // apart.
    errno = 0;
    const struct dirent* raw = ::readdir(handle.get());
    if (!raw) {
      if (errno != 0)
        throw EInOutError(Format(texts::kDirectoryNotReadable, dir.c_str(), SysErrorMessage(errno).c_str()));
      break;
    }
    const std::string name = raw->d_name;
    if (name == "." || name == "..") continue;

    TFileSystemEntry entry;
    entry.Name = name;
    entry.Hidden = name[0] == '.';
    struct stat own {};
    // Stats the entry itself relative to the open folder, so a symbolic link is seen as a link and
    // not as its target.
    if (::fstatat(dirFd, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) {
      // Vanished between readdir and stat, or unreadable: show what we know.
      entry.System = true;
      entries.push_back(std::move(entry));
      continue;
    }
    entry.IsSymLink = S_ISLNK(own.st_mode);
    struct stat target = own;
    // For a link, type, size and time come from its target. An entry whose stat fails keeps
    // default values in its other fields.
    if (entry.IsSymLink && ::fstatat(dirFd, name.c_str(), &target, 0) != 0) {
      entry.System = true;  // dangling link
      entries.push_back(std::move(entry));
      continue;
    }
    entry.IsDirectory = S_ISDIR(target.st_mode);
    // Anything that is neither a folder nor a regular file, such as a device, pipe or socket, is
    // marked System.
    entry.System = !entry.IsDirectory && !S_ISREG(target.st_mode);
    entry.Size = static_cast<int64_t>(target.st_size);
    entry.ModifiedDate = LocalTimeOf(target.st_mtim);
    entries.push_back(std::move(entry));
  }
  return entries;
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void ForceDirectories(const std::string& path) {
  const std::string dir = ExcludeTrailingPathDelimiter(path);
  if (dir.empty())
    throw EInOutError(Format(texts::kDirectoryNotCreated, "\"\"", SysErrorMessage(ENOENT).c_str()));
  if (DirectoryExists(dir)) return;
  const std::string parent = ExtractFileDir(dir);
  // Parents are created first. Recursion stops when ExtractFileDir returns empty or the same path,
  // as it does for "/". For example, "/a/b/" creates "/a" and then "/a/b".
  if (!parent.empty() && parent != dir) ForceDirectories(parent);
  // The process umask reduces the 0777 permissions.
  if (::mkdir(dir.c_str(), 0777) != 0) {
    const int err = errno;
    // Another thread or process may have created it in the meantime.
    if (err == EEXIST && DirectoryExists(dir)) return;
    throw EInOutError(Format(texts::kDirectoryNotCreated, dir.c_str(), SysErrorMessage(err).c_str()));
  }
}

bool RenameFile(const std::string& oldName, const std::string& newName) {
  return ::rename(oldName.c_str(), newName.c_str()) == 0;
}

bool MoveFile(const std::string& oldName, const std::string& newName) {
  // Unlike RenameFile, RENAME_NOREPLACE makes this fail when newName already exists.
  return ::renameat2(AT_FDCWD, oldName.c_str(), AT_FDCWD, newName.c_str(), RENAME_NOREPLACE) == 0;
}

bool DeleteFile(const std::string& fileName) { return ::unlink(fileName.c_str()) == 0; }

std::string GetExecutableFolder() {
  std::string buffer(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink adds no terminator, and a result that fills the whole buffer may be cut off, so it is
  // treated as too long.
  if (length > 0 && static_cast<size_t>(length) >= buffer.size()) errno = ENAMETOOLONG;
  if (length <= 0 || static_cast<size_t>(length) >= buffer.size())
    throw EInOutError(Format(texts::kExecutableFolderUnknown, SysErrorMessage(errno).c_str()));
  buffer.resize(static_cast<size_t>(length));
  return ExtractFileDir(buffer);
}

std::string GetCurrentFolder() {
  // getcwd with a null buffer allocates one of the needed size, and std::free releases it.
  std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
  if (!cwd) throw EInOutError(Format(texts::kCurrentFolderUnknown, SysErrorMessage(errno).c_str()));
  return cwd.get();
}

void CheckPathChars(const std::string& path) {
  for (unsigned char c : path)
    if (c < 32 || c == '"' || c == '<' || c == '>' || c == '|')
      throw EArgumentException(texts::kInvalidPathChars);
}

std::string ExtractFileName(const std::string& path) {
  const size_t pos = path.rfind(PathDelim);
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string ExtractFileDir(const std::string& path) {
  const size_t pos = path.rfind(PathDelim);
  if (pos == std::string::npos) return std::string();
  // The delimiter is kept for the root and after a doubled delimiter: "/x" gives "/", while "a/b"
  // gives "a".
  if (pos == 0 || path[pos - 1] == PathDelim) return path.substr(0, pos + 1);
  return path.substr(0, pos);
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
  if (!path.empty() && path.back() == PathDelim) return path;
  return path + PathDelim;
}

std::string ExcludeTrailingPathDelimiter(const std::string& path) {
  // A lone "/" is kept, so the root is not reduced to an empty string.
  std::string result = path;
  while (result.size() > 1 && result.back() == PathDelim) result.pop_back();
  return result;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  CheckPathChars(dir);
  CheckPathChars(name);
  // An absolute name replaces dir, and an empty dir returns name unchanged.
  if (dir.empty() || (!name.empty() && name[0] == PathDelim)) return name;
  return IncludeTrailingPathDelimiter(dir) + name;
}

}  // namespace kavro
