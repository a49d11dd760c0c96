#pragma once
// TFileTransferClass: constructs new, unconnected transfer objects of one
// backend. It stands in for a class reference: the protocol registry maps a
// protocol name to one, the worker creates every transfer object through
// one, and the base transfer makes the extra connections of a folder download
// through the one its object reports (TFileTransfer::ClassType).
//
// A small value type: cheap to copy, immutable after construction, safe to
// use from several threads at once as long as its create function is.

#include <functional>
#include <memory>

namespace kavro {

class TFileTransfer;

class TFileTransferClass {
public:
  using TCreateFunction = std::function<std::unique_ptr<TFileTransfer>()>;

  // An empty class reference; Create() on it throws.
  TFileTransferClass() = default;
  // Any factory that returns a new, unconnected object (test backends bind
  // their in-memory server here).
  explicit TFileTransferClass(TCreateFunction create) : FCreate(std::move(create)) {}

  // The class reference of a backend that is default-constructible:
  //   FileTransferClasses().Add("FTP", TFileTransferClass::Of<TFTPFileTransfer>());
  template <class T>
  static TFileTransferClass Of() {
    return TFileTransferClass([] { return std::unique_ptr<TFileTransfer>(std::make_unique<T>()); });
  }

  // A new transfer object, unconnected, with no settings, proxy, logger or
  // event receivers. The caller owns it. Throws EArgumentException
  // ("Kein Übertragungsprotokoll zugeordnet") when this reference is empty;
  // whatever the backend's constructor throws passes through.
  std::unique_ptr<TFileTransfer> Create() const;

  bool Assigned() const { return static_cast<bool>(FCreate); }

private:
  TCreateFunction FCreate;
};

}  // namespace kavro
