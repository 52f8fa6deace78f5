# libFuzzer target of queries on a real index (query_fuzz). Included at the end of
# tests/fuzz/CMakeLists.txt (clang, BEKIT_FUZZ=ON):
#   build-fuzz/fuzz/query_fuzz tests/fuzz/corpus/query -dict=tests/fuzz/query.dict
# The query planner, the predicate and the index are compiled into the target with the
# fuzzer's instrumentation; the rest of the storage kit comes from bekit_storage as it is.
# The volume lives below tmp-homes/ of the working directory (user extended attributes).
if(NOT DEFINED fuzz_flags)
  set(fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
endif()
add_executable(query_fuzz ${CMAKE_SOURCE_DIR}/tests/fuzz/query_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/tests/common/TempHome.cpp
  ${CMAKE_SOURCE_DIR}/platform/storage/Query.cpp
  ${CMAKE_SOURCE_DIR}/platform/storage/Predicate.cpp
  ${CMAKE_SOURCE_DIR}/platform/storage/AttrIndex.cpp)
target_include_directories(query_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
target_compile_options(query_fuzz PRIVATE ${fuzz_flags})
target_link_options(query_fuzz PRIVATE ${fuzz_flags})
target_link_libraries(query_fuzz PRIVATE bekit_storage_internal bekit_warnings)
set_target_properties(query_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
