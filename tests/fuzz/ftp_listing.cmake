# The FTP listing parsers: the registry's find-and-parse path and each parser
# directly. Corpus: corpus/ftp_listing (replayed by test_ftp_listing).
if(TARGET kavro_ftp_listing)
  add_executable(fuzz_ftp_listing ${CMAKE_CURRENT_LIST_DIR}/ftp_listing_fuzz.cpp)
  target_include_directories(fuzz_ftp_listing PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(fuzz_ftp_listing PRIVATE kavro_ftp_listing kavro_warnings)
  target_compile_options(fuzz_ftp_listing PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_ftp_listing PRIVATE -fsanitize=fuzzer)
endif()
