# libFuzzer targets of the application identity: the registry's frame reader (registry_fuzz)
# and the resource readers (resource_fuzz). Meant to be included at the end of
# tests/fuzz/CMakeLists.txt (clang, BEKIT_FUZZ=ON), e.g.:
#   build-fuzz/fuzz/registry_fuzz tests/fuzz/corpus/registry -max_total_time=300
# The identity sources are compiled into each target with the fuzzer's instrumentation; the
# rest of the app kit comes from bekit_app as it is.
if(NOT DEFINED fuzz_flags)
  set(fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
endif()
set(identity_sources
  ${CMAKE_SOURCE_DIR}/platform/app/ResourceArchive.cpp
  ${CMAKE_SOURCE_DIR}/platform/app/Resources.cpp
  ${CMAKE_SOURCE_DIR}/platform/app/AppFileInfo.cpp
  ${CMAKE_SOURCE_DIR}/platform/app/IconColorMap.cpp
  ${CMAKE_SOURCE_DIR}/platform/app/registry/AppIdentity.cpp
  ${CMAKE_SOURCE_DIR}/platform/app/registry/AppRegistry.cpp
  ${CMAKE_SOURCE_DIR}/platform/app/registry/RegistryDirectory.cpp
  ${CMAKE_SOURCE_DIR}/platform/app/registry/RegistryFrame.cpp)
foreach(name registry resource)
  add_executable(${name}_fuzz ${CMAKE_SOURCE_DIR}/tests/fuzz/${name}_fuzz.cpp ${identity_sources})
  target_compile_options(${name}_fuzz PRIVATE ${fuzz_flags})
  target_link_options(${name}_fuzz PRIVATE ${fuzz_flags})
  target_link_libraries(${name}_fuzz PRIVATE bekit_app_internal bekit_warnings)
  set_target_properties(${name}_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endforeach()
