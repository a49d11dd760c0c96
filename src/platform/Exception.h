#pragma once
// The project's exception base. Every failure that reaches the user travels as
// an Exception: it carries a German message and reports its class name,
// because the status log writes "[%s] %s" with the class name of the sender
// and the message, and the main window reacts to some classes by name.

#include <stdexcept>
#include <string>

namespace kavro {

class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}

  // The class name as the status log shows it, e.g. "ELoginCredentialError".
  virtual const char* ClassName() const noexcept { return "Exception"; }
  std::string Message() const { return what(); }
};

}  // namespace kavro

// Declares an exception class that reports its own name.
// KAVRO_EXCEPTION(EMyError, kavro::Exception);
#define KAVRO_EXCEPTION(Name, Base)                                           \
  class Name : public Base {                                                  \
  public:                                                                     \
    using Base::Base;                                                         \
    const char* ClassName() const noexcept override { return #Name; }         \
  }

namespace kavro {
// Argument rejected by a precondition (bad path characters, bad index, ...).
KAVRO_EXCEPTION(EArgumentException, Exception);
// Index outside a list's bounds.
KAVRO_EXCEPTION(EListError, Exception);
// A local file or folder operation failed.
KAVRO_EXCEPTION(EInOutError, Exception);
}  // namespace kavro
