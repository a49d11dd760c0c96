#pragma once
// The local file system as the transfer core, the configuration store and the
// panes need it: folder enumeration with the hidden/system/directory
// attributes, existence tests, folder creation with parents, renaming, the
// executable's and the current folder, and path helpers.
//
// Paths are UTF-8 byte strings with "/" as the separator and "/" as the root.
// "Hidden" is a name starting with "."; "system" is an entry that is neither a
// regular file nor a folder (devices, FIFOs, sockets, dangling links).
// Every function may be called from any thread.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Exception.h"

namespace kavro {

// The folder to enumerate does not exist (or is not a folder).
KAVRO_EXCEPTION(EDirectoryNotFoundException, EInOutError);

inline constexpr char PathDelim = '/';

// One entry of a folder, as ListDirectory reports it.
struct TFileSystemEntry {
  std::string Name;            // name inside the folder, without a path
  bool IsDirectory = false;    // a folder, or a symbolic link that leads to one
  bool IsSymLink = false;      // the entry itself is a symbolic link
  bool Hidden = false;         // name starts with "."
  bool System = false;         // neither a regular file nor a folder (after following links)
  int64_t Size = -1;           // bytes as the file system reports them; -1 when unreadable
  TDateTime ModifiedDate = 0;  // last write, local time; 0 when unreadable
};

// The entries directly inside Dir, in the order the file system returns them,
// without "." and "..". Symbolic links are followed for the kind, size and
// time; a dangling link is a System entry with size -1.
// Throws EDirectoryNotFoundException ("Verzeichnis %s konnte nicht gefunden
// werden!") when Dir is missing or not a folder, EInOutError for other read
// failures (e.g. no permission).
std::vector<TFileSystemEntry> ListDirectory(const std::string& dir);

// Whether Path names an existing folder (following links).
bool DirectoryExists(const std::string& path);
// Whether Path names an existing regular file (following links).
bool FileExists(const std::string& path);
// Creates Path and every missing parent folder. Nothing happens when it
// exists already. Throws EInOutError ("Verzeichnis %s kann nicht erstellt
// werden: ...") when a folder cannot be created or a part is a file.
void ForceDirectories(const std::string& path);
// Renames OldName to NewName, atomically replacing an existing NewName (same
// file system). false on failure; errno tells why.
bool RenameFile(const std::string& oldName, const std::string& newName);
// Renames OldName to NewName only when NewName does not exist yet. false on
// failure (also when NewName exists); errno tells why.
bool MoveFile(const std::string& oldName, const std::string& newName);
// Deletes a file (not a folder). false on failure; errno tells why.
bool DeleteFile(const std::string& fileName);

// Folder of the running executable, without a trailing delimiter.
// Throws EInOutError when the system cannot tell.
std::string GetExecutableFolder();
// The current working folder, without a trailing delimiter (except "/").
// Throws EInOutError when the system cannot tell.
std::string GetCurrentFolder();

// The system's text for an error number (strerror_r), e.g. for a failed
// RenameFile.
std::string SysErrorMessage(int errorNumber);

// Path text helpers. None of them touches the file system.

// Throws EArgumentException "Ungültige Zeichen im Pfad" when Path contains a
// character with a code below 32, the double quote, <, > or |.
void CheckPathChars(const std::string& path);
// The part after the last "/" (the whole text when there is none).
std::string ExtractFileName(const std::string& path);
// The part before the last "/"; that "/" is kept when it is the root (or
// follows another "/"), so "/a.txt" gives "/". Empty when there is no "/".
std::string ExtractFileDir(const std::string& path);
std::string IncludeTrailingPathDelimiter(const std::string& path);
// Drops trailing delimiters but never reduces "/" to an empty text.
std::string ExcludeTrailingPathDelimiter(const std::string& path);
// Dir joined with Name: Name alone when Dir is empty or Name is absolute,
// otherwise Dir, a "/" unless Dir already ends in one, and Name. Both parts
// are checked with CheckPathChars first.
std::string JoinPath(const std::string& dir, const std::string& name);

}  // namespace kavro
