# libFuzzer target of the query predicate parser (predicate_fuzz). Included at the end of
# tests/fuzz/CMakeLists.txt (clang, BEKIT_FUZZ=ON):
#   build-fuzz/fuzz/predicate_fuzz tests/fuzz/corpus/predicate -max_total_time=300
# The parser is compiled into the target with the fuzzer's instrumentation; the rest of the
# storage kit comes from bekit_storage as it is.
if(NOT DEFINED fuzz_flags)
  set(fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
endif()
add_executable(predicate_fuzz ${CMAKE_SOURCE_DIR}/tests/fuzz/predicate_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/platform/storage/Predicate.cpp)
target_compile_options(predicate_fuzz PRIVATE ${fuzz_flags})
target_link_options(predicate_fuzz PRIVATE ${fuzz_flags})
target_link_libraries(predicate_fuzz PRIVATE bekit_storage_internal bekit_warnings)
set_target_properties(predicate_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
