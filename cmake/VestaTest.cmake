find_package(GTest REQUIRED)
include(GoogleTest)

# vesta_add_test(name SOURCES a.cpp b.cpp LIBS lib1 lib2)
function(vesta_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  vesta_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  # Helpers every test may use (tests/common/temp_folder.h).
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30
    PROPERTIES TIMEOUT 120 ENVIRONMENT "VESTA_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# libFuzzer targets (clang, VESTA_FUZZ=ON). Every library of such a build is
# instrumented for coverage and built with AddressSanitizer and
# UndefinedBehaviorSanitizer, so the fuzzers are guided through the code they
# call and any undefined behaviour ends the run as a finding.
option(VESTA_FUZZ "Build libFuzzer targets (clang only)" OFF)
if(VESTA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(vesta_fuzzers)
endif()

# vesta_add_fuzzer(name SOURCES a.cpp LIBS lib): only with VESTA_FUZZ=ON;
# `cmake --build . --target vesta_fuzzers` builds them all.
function(vesta_add_fuzzer name)
  if(NOT VESTA_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  vesta_warnings(${name})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  add_dependencies(vesta_fuzzers ${name})
endfunction()
