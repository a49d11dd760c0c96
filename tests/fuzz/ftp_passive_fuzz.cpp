// libFuzzer target: see FtpPassiveFuzzInput.h for the input layout. Built by
// tests/fuzz/run-fuzzer.

#include "FtpPassiveFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kavro::fuzz::RunFtpPassiveInput(data, size);
  return 0;
}
