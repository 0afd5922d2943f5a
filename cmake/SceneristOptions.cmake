# Per-target warnings and the sanitizer switch, applied by scenerist_target().

function(scenerist_target target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
    -Woverloaded-virtual -Wimplicit-fallthrough)
endfunction()

if(SCENERIST_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # The sanitizers' run-time options for every test, however CTest is started: it reads this
  # file before running any test, and the tests inherit its environment. (Per-test ENVIRONMENT
  # would not do: gtest_discover_tests splits a list of variables apart.) The quotes keep a
  # source folder with spaces in one piece.
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/SanitizerOptions.cmake @ONLY CONTENT [[
set(ENV{ASAN_OPTIONS} "detect_leaks=1:abort_on_error=1")
set(ENV{LSAN_OPTIONS} [==[suppressions='@CMAKE_SOURCE_DIR@/tests/support/lsan.supp']==])
set(ENV{UBSAN_OPTIONS} "print_stacktrace=1:halt_on_error=1")
]])
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES
               ${CMAKE_BINARY_DIR}/SanitizerOptions.cmake)
endif()

# Fuzzing must see coverage and bad accesses inside the libraries, not only in the harness.
if(SCENERIST_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# A test executable of one layer; its tests are listed to CTest with the layer as prefix,
# so `ctest -R '^system\.'` runs one layer.
function(scenerist_add_test name)
  cmake_parse_arguments(T "" "LAYER" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  scenerist_target(${name})
  # The code under test keeps the build's optimisation; the tests' own code, mostly the
  # toolkit's and the test framework's templates, compiles in half the time unoptimised and
  # with the shared precompiled header (which is built at -O0 too: the levels must match).
  target_compile_options(${name} PRIVATE -O0)
  target_precompile_headers(${name} REUSE_FROM scenerist_test_pch)
  target_link_libraries(${name} PRIVATE scenerist_test_support ${T_LIBS})
  gtest_discover_tests(${name} TEST_PREFIX "${T_LAYER}." DISCOVERY_TIMEOUT 60
                       PROPERTIES ${T_PROPERTIES})
endfunction()
