#pragma once
// TAbstractFileTransfer: the protocol-neutral transfer interface. One object
// is one connection to the provider's server through one protocol. The worker
// uses transfer objects only through this interface (and the properties of
// TFileTransfer); TFileTransfer implements the protocol-independent part and
// each backend the rest.
//
// Threads: an object is used by one thread at a time and does no locking of
// its own. Only Cancel and the progress getters of TFileTransfer may be
// called from another thread while an operation runs.
//
// Errors: every operation reports failure by throwing (kavro::Exception
// descendants with a German message); nothing is swallowed.
//
// Properties are pairs of a public non-virtual accessor (Dir()) and a
// protected virtual getter that backends override (GetDir()); writable ones
// have a public virtual setter (SetDir()).

#include <cstdint>
#include <string>

#include "platform/Object.h"
#include "platform/Stream.h"

namespace kavro {

class TAbstractFileTransfer : public TObject {
public:
  KAVRO_CLASS_NAME(TAbstractFileTransfer)

  // Host name and port of the server this object talks to.
  std::string Server() { return GetServer(); }
  uint16_t Port() { return GetPort(); }
  // Whether a connection is open (a backend may probe its connection).
  bool Connected() { return GetConnected(); }
  // The current server folder as the backend reports it.
  std::string Dir() { return GetDir(); }
  // Set by Cancel, never cleared. Any thread.
  bool Canceled() const { return GetCanceled(); }

  // Moves to the server folder Value (a backend may implement it as ChangeDir).
  virtual void SetDir(const std::string& value) = 0;

  virtual void Connect() = 0;
  virtual void Disconnect() = 0;
  // Refreshes the listing of the current server folder.
  virtual void List() = 0;
  virtual void ChangeDir(const std::string& dir) = 0;

  // Downloads SourceFile (a name in the current server folder) into Dest at
  // Dest's position; Resume continues a partial download.
  virtual void Get(const std::string& sourceFile, TStream& dest, bool resume) = 0;
  // Downloads SourceFile into the local file DestFile.
  virtual void Get(const std::string& sourceFile, const std::string& destFile, bool canOverwrite,
                   bool resume) = 0;
  // Downloads the server folder SourceDir (a name in the current server
  // folder) with its whole tree into the local folder DestDir.
  virtual void Get(const std::string& sourceDir, const std::string& destDir) = 0;
  // Uploads Source into DestFile in the current server folder; StartPos -1 for
  // none, otherwise the resume position.
  virtual void Put(TStream& source, const std::string& destFile, bool append, int64_t startPos) = 0;
  // Uploads the local file SourceFile as DestFile.
  virtual void Put(const std::string& sourceFile, const std::string& destFile, bool append,
                   int64_t startPos) = 0;
  // Uploads the local folder SourceDir with its whole tree into the current
  // server folder.
  virtual void Put(const std::string& sourceDir) = 0;
  virtual void MkDir(const std::string& dir) = 0;
  virtual void DeleteFile(const std::string& filename) = 0;
  // Removes the server folder Dir with its content.
  virtual void RemoveDir(const std::string& dir) = 0;
  // Asks a running operation to stop. Any thread; only sets a flag.
  virtual void Cancel() = 0;

protected:
  virtual std::string GetServer() = 0;
  virtual uint16_t GetPort() = 0;
  virtual bool GetConnected() = 0;
  virtual std::string GetDir() = 0;
  virtual bool GetCanceled() const = 0;
};

}  // namespace kavro
