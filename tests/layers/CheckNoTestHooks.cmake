# cmake -DNM=… -DBINARIES="a;b" -DTEST_HOOKS=ON|OFF -P CheckNoTestHooks.cmake
#
# Test hooks live in two namespaces, by rule: bekit::uitest (test support: input injection,
# idle probes, alert tracking, in tests/uitest, which no program links) and bekit::testhook
# (the kits' own hooks, compiled in only with BEKIT_TEST_HOOKS). Reads each binary's symbols
# with nm and fails on one in either namespace; with TEST_HOOKS on, as in the build the tests
# run against, the kits' hooks are meant to be there and only test support is looked for. A
# binary without the kit's own symbols (stripped, or not what it seems) fails too, since it
# would prove nothing.
set(forbidden "bekit::uitest::")
if(NOT TEST_HOOKS)
  list(APPEND forbidden "bekit::testhook::")
endif()
set(failures "")
foreach(binary ${BINARIES})
  if(NOT EXISTS "${binary}")
    string(APPEND failures "  ${binary}: not built\n")
    continue()
  endif()
  execute_process(COMMAND ${NM} -C "${binary}"
    RESULT_VARIABLE result OUTPUT_VARIABLE symbols ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    string(APPEND failures "  ${binary}: nm failed: ${error}\n")
    continue()
  endif()
  if(NOT symbols MATCHES "(bekit|B[A-Z][A-Za-z]+)::")
    string(APPEND failures "  ${binary}: no kit symbols to look at\n")
    continue()
  endif()
  string(REPLACE "\n" ";" lines "${symbols}")
  foreach(line ${lines})
    foreach(space ${forbidden})
      string(FIND "${line}" "${space}" at)
      if(NOT at EQUAL -1)
        string(APPEND failures "  ${binary}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "test hooks in the programs:\n${failures}")
endif()
list(LENGTH BINARIES count)
message(STATUS "${count} programs carry nothing in ${forbidden}")
