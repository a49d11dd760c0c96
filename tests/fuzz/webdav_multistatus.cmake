# WebDAV multi-status answers into a folder listing. Corpus:
# corpus/webdav_multistatus (replayed by test_backend_webdav).
if(TARGET kavro_backend_webdav)
  add_executable(fuzz_webdav_multistatus ${CMAKE_CURRENT_LIST_DIR}/webdav_multistatus_fuzz.cpp)
  target_include_directories(fuzz_webdav_multistatus PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(fuzz_webdav_multistatus PRIVATE kavro_backend_webdav kavro_warnings)
  target_compile_options(fuzz_webdav_multistatus PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_webdav_multistatus PRIVATE -fsanitize=fuzzer)
endif()
