# libFuzzer target of tagwright on mutated audio files (tagwright_fuzz). Included at the end
# of tests/fuzz/CMakeLists.txt (clang, BEKIT_FUZZ=ON):
#   build-fuzz/fuzz/tagwright_fuzz tests/fuzz/corpus/tagwright -max_total_time=600
# tagwright's own sources are compiled into the target with the fuzzer's instrumentation
# (taken from its library targets, so new files there come along); TagLib and the storage
# kit are linked as they are. It writes below tmp-homes/ of the working directory, which
# must be on a file system with user extended attributes.
if(NOT DEFINED fuzz_flags)
  set(fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
endif()
if(TARGET tagwright_core)
  set(tagwright_fuzz_sources)
  foreach(lib tagwright_tags tagwright_core)
    get_target_property(dir ${lib} SOURCE_DIR)
    get_target_property(sources ${lib} SOURCES)
    foreach(s ${sources})
      if(IS_ABSOLUTE ${s})
        list(APPEND tagwright_fuzz_sources ${s})
      else()
        list(APPEND tagwright_fuzz_sources ${dir}/${s})
      endif()
    endforeach()
  endforeach()
  add_executable(tagwright_fuzz ${CMAKE_SOURCE_DIR}/tests/fuzz/tagwright_fuzz.cpp
    ${CMAKE_SOURCE_DIR}/tests/common/TempHome.cpp ${tagwright_fuzz_sources})
  target_include_directories(tagwright_fuzz PRIVATE ${dir} ${CMAKE_SOURCE_DIR}/tests/common)
  target_compile_options(tagwright_fuzz PRIVATE ${fuzz_flags})
  target_link_options(tagwright_fuzz PRIVATE ${fuzz_flags})
  target_link_libraries(tagwright_fuzz PRIVATE bekit_storage_internal PkgConfig::TAGLIB bekit_warnings)
  set_target_properties(tagwright_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endif()
