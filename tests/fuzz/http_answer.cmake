# Reading HTTP answers through the whole request engine. Corpus:
# corpus/http_answer (replayed by test_http).
if(TARGET kavro_http)
  add_executable(fuzz_http_answer ${CMAKE_CURRENT_LIST_DIR}/http_answer_fuzz.cpp)
  target_include_directories(fuzz_http_answer PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(fuzz_http_answer PRIVATE kavro_http kavro_warnings)
  target_compile_options(fuzz_http_answer PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_http_answer PRIVATE -fsanitize=fuzzer)
endif()
