# The FTP reply assembly and what the client reads from replies (FEAT list,
# one-time-password challenge). Corpus: corpus/ftp_reply (replayed by
# test_ftp).
if(TARGET kavro_ftp)
  add_executable(fuzz_ftp_reply ${CMAKE_CURRENT_LIST_DIR}/ftp_reply_fuzz.cpp)
  target_include_directories(fuzz_ftp_reply PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(fuzz_ftp_reply PRIVATE kavro_ftp kavro_warnings)
  target_compile_options(fuzz_ftp_reply PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_ftp_reply PRIVATE -fsanitize=fuzzer)
endif()
