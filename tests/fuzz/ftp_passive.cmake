# The readers of the PASV and EPSV answers with the NAT address rule. Corpus:
# corpus/ftp_passive (replayed by test_ftp).
if(TARGET kavro_ftp)
  add_executable(fuzz_ftp_passive ${CMAKE_CURRENT_LIST_DIR}/ftp_passive_fuzz.cpp)
  target_include_directories(fuzz_ftp_passive PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(fuzz_ftp_passive PRIVATE kavro_ftp kavro_warnings)
  target_compile_options(fuzz_ftp_passive PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_ftp_passive PRIVATE -fsanitize=fuzzer)
endif()
