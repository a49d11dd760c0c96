// libFuzzer target: WebDAV multi-status answers into a folder listing (see
// WebDAVMultistatusFuzzInput.h for the input layout). Built by
// tests/fuzz/run-fuzzer.

#include "WebDAVMultistatusFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kavro::fuzz::RunWebDAVMultistatusInput(data, size);
  return 0;
}
