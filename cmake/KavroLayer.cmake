# kavro_layer(<name> [DEPS <targets...>])
# Builds all sources of the calling folder into the static library kavro_<name>
# with include root src/. Layers below ui/ and app/ must not link Qt; the
# dependency list is the only place a layer names what it may use.
function(kavro_layer name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(kavro_${name} STATIC ${sources})
  target_include_directories(kavro_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(kavro_${name} PUBLIC ${ARG_DEPS} PRIVATE kavro_warnings)
endfunction()

# kavro_test(<name> LIBS <targets...>)
# One GoogleTest executable from every *_test.cpp of the calling folder.
function(kavro_test name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(test_${name} ${sources})
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${ARG_LIBS} kavro_warnings GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
