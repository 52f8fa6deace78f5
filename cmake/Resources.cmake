# bekit_add_resources(TARGET DEFINITION): compiles DEFINITION with `rc` and carries the archive
# inside TARGET's executable as the ELF section .bekit.rsrc (added after linking, so the
# program's code and data are untouched; the loader never maps the section and `strip` keeps it).
function(bekit_add_resources target definition)
  if(NOT IS_ABSOLUTE ${definition})
    set(definition ${CMAKE_CURRENT_SOURCE_DIR}/${definition})
  endif()
  set(archive ${CMAKE_CURRENT_BINARY_DIR}/${target}.rsrc)
  add_custom_command(OUTPUT ${archive}
    COMMAND rc -o ${archive} --depfile ${archive}.d ${definition}
    DEPENDS rc ${definition}
    DEPFILE ${archive}.d
    COMMENT "Compiling resources for ${target}"
    VERBATIM)
  add_custom_target(${target}_resources DEPENDS ${archive})
  add_dependencies(${target} ${target}_resources)
  # A changed archive relinks the target, which runs the embedding step again.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${archive})
  set_property(TARGET ${target} PROPERTY BEKIT_RESOURCE_ARCHIVE ${archive})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --add-section .bekit.rsrc=${archive} $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()

# bekit_add_icon_png(TARGET TYPE ID OUTPUT): OUTPUT becomes a PNG of TARGET's icon resource
# (TYPE 'ICON' or 'MICN', ID), made by `resdump` from the compiled archive at build time.
function(bekit_add_icon_png target type id output)
  get_target_property(archive ${target} BEKIT_RESOURCE_ARCHIVE)
  add_custom_command(OUTPUT ${output}
    COMMAND resdump --png ${type} ${id} ${output} ${archive}
    DEPENDS resdump ${archive}
    COMMENT "Making ${output} from ${target}'s icon"
    VERBATIM)
  add_custom_target(${target}_${type}_${id}_png ALL DEPENDS ${output})
  # The archive's rule lives in the target's directory: order on its target, or a parallel
  # build from scratch asks for the archive before anything makes it.
  add_dependencies(${target}_${type}_${id}_png ${target}_resources)
endfunction()
