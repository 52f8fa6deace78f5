# bekit_add_manual(TARGET SOURCE): TARGET's manual source SOURCE (see
# tools/manual/ManualSource.h) becomes
#   - the header <ProgramManual.h>, private to TARGET, whose program_manual::Answer(argc, argv)
#     answers --help and --version;
#   - the man page share/man/man1/NAME.1 in the build tree, installed with the programs;
#   - TARGET's part of the bash completion (bekit_add_completion, called once at the end).
# One source for all three, so the help, the manual and the completion cannot drift apart.

function(bekit_add_manual target source)
  get_filename_component(source ${source} ABSOLUTE)
  get_filename_component(name ${source} NAME_WE)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/manual-${target})
  set(header ${dir}/ProgramManual.h)
  set(page ${CMAKE_BINARY_DIR}/share/man/man1/${name}.1)
  file(MAKE_DIRECTORY ${dir} ${CMAKE_BINARY_DIR}/share/man/man1)
  add_custom_command(OUTPUT ${header}
    COMMAND bekit-manual header ${PROJECT_VERSION} ${source} ${header}
    DEPENDS bekit-manual ${source}
    COMMENT "Help of ${name}")
  add_custom_command(OUTPUT ${page}
    COMMAND bekit-manual man ${PROJECT_VERSION} ${source} ${page}
    DEPENDS bekit-manual ${source}
    COMMENT "Man page of ${name}")
  target_sources(${target} PRIVATE ${header} ${page})
  target_include_directories(${target} PRIVATE ${dir})
  install(FILES ${page} DESTINATION share/man/man1)
  set_property(GLOBAL APPEND PROPERTY BEKIT_MANUAL_SOURCES ${source})
  set_property(GLOBAL APPEND PROPERTY BEKIT_MANUAL_NAMES ${name})
endfunction()

# The bash completion of every program given a manual: one script, built into
# share/bash-completion/completions/ and installed there under each program's name, as
# bash-completion looks a command's completion up by its name.
function(bekit_add_completion)
  get_property(sources GLOBAL PROPERTY BEKIT_MANUAL_SOURCES)
  get_property(names GLOBAL PROPERTY BEKIT_MANUAL_NAMES)
  if(NOT sources)
    return()
  endif()
  set(dir ${CMAKE_BINARY_DIR}/share/bash-completion/completions)
  set(script ${dir}/bekit)
  file(MAKE_DIRECTORY ${dir})
  add_custom_command(OUTPUT ${script}
    COMMAND bekit-manual completion ${script} ${sources}
    DEPENDS bekit-manual ${sources}
    COMMENT "Bash completion")
  add_custom_target(bekit_completion ALL DEPENDS ${script})
  foreach(name ${names})
    install(FILES ${script} DESTINATION share/bash-completion/completions RENAME ${name})
  endforeach()
endfunction()
