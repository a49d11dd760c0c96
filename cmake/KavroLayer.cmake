# Dependencies named kavro_* that do not exist (yet) are left out, so a layer
# can name its full dependency list before every layer below it has sources.
function(_kavro_existing_deps out)
  set(result)
  foreach(dep IN LISTS ARGN)
    if(dep MATCHES "^kavro_" AND NOT TARGET ${dep})
      continue()
    endif()
    list(APPEND result ${dep})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# kavro_layer(<name> [DEPS <targets...>])
# Builds all sources of the calling folder into the static library kavro_<name>
# with include root src/. Layers below ui/ and app/ must not link Qt; the
# dependency list is the only place a layer names what it may use. A folder
# without sources yet defines no library.
function(kavro_layer name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  _kavro_existing_deps(deps ${ARG_DEPS})
  add_library(kavro_${name} STATIC ${sources})
  target_include_directories(kavro_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(kavro_${name} PUBLIC ${deps} PRIVATE kavro_warnings)
endfunction()

# kavro_test(<name> LIBS <targets...>)
# One GoogleTest executable from every *.cpp of the calling folder; the
# tests/support library is linked when it exists.
function(kavro_test name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  _kavro_existing_deps(libs ${ARG_LIBS} kavro_test_support)
  add_executable(test_${name} ${sources})
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${libs} kavro_warnings GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(test_${name} NO_PRETTY_TYPES NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()
