# Per-target warnings and the sanitizer switch, applied by scenerist_target().

function(scenerist_target target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
    -Woverloaded-virtual -Wimplicit-fallthrough)
endfunction()

if(SCENERIST_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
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
  target_link_libraries(${name} PRIVATE scenerist_test_support ${T_LIBS})
  gtest_discover_tests(${name} TEST_PREFIX "${T_LAYER}." DISCOVERY_TIMEOUT 60
                       PROPERTIES ${T_PROPERTIES})
endfunction()
