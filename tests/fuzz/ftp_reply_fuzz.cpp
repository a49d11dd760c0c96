// libFuzzer target: see FtpReplyFuzzInput.h for the input layout. Built by
// tests/fuzz/run-fuzzer.

#include "FtpReplyFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kavro::fuzz::RunFtpReplyInput(data, size);
  return 0;
}
