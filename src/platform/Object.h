#pragma once
// TObject: the common root of objects that are passed as the sender of an
// event. The status log prints the sender's class name ("[%s] %s"), so every
// sender reports its own.

namespace kavro {

class TObject {
public:
  virtual ~TObject() = default;
  virtual const char* ClassName() const noexcept { return "TObject"; }
};

}  // namespace kavro

// Inside a class body: makes the class report its own name.
#define KAVRO_CLASS_NAME(Name) \
  const char* ClassName() const noexcept override { return #Name; }
