// libFuzzer target: reading HTTP answers (see HttpAnswerFuzzInput.h for the
// input layout). Built by tests/fuzz/run-fuzzer.

#include "HttpAnswerFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kavro::fuzz::RunHttpAnswerInput(data, size);
  return 0;
}
