/*
 * Gives an exception its log name: kavro's own, EOutOfMemory for bad_alloc, else Exception.
 */
#include "core/TransferEvents.h"

#include <new>

#include "platform/Exception.h"

namespace kavro {

const char* ExceptionClassName(const std::exception& e) noexcept {
  if (auto* own = dynamic_cast<const Exception*>(&e)) return own->ClassName();
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "EOutOfMemory";
  return "Exception";
}

}  // namespace kavro
