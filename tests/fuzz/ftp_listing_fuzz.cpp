// libFuzzer target: the FTP listing parsers (see FtpListingFuzzInput.h for
// the input layout). Built by tests/fuzz/run-fuzzer.

#include "FtpListingFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kavro::fuzz::RunFtpListingInput(data, size);
  return 0;
}
