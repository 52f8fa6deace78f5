# libFuzzer targets for the application identity: the registry's frame reader and the
# resource readers. Included from the fuzz build (clang, BEKIT_FUZZ=ON). Run, e.g.:
#   build-fuzz/bin/registry_fuzz -max_total_time=300 tests/fuzz/corpus/registry
foreach(name registry resource)
  add_executable(${name}_fuzz ${CMAKE_SOURCE_DIR}/tests/fuzz/${name}_fuzz.cpp)
  target_compile_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name}_fuzz PRIVATE bekit_app bekit_warnings)
endforeach()
