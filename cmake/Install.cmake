# Installation: `cmake --install BUILD --prefix PREFIX` puts velorin, the tools (the index
# keeper bekit-indexd among them, with its systemd user unit in PREFIX/lib/systemd/user) and
# bekit-query-viewer in PREFIX/bin, their desktop entries in PREFIX/share/applications, the
# saved-query and playlist types in PREFIX/share/mime/packages, Velorin's icons (PNGs made
# from its icon resources at build time, and a scalable one) and the viewer's in
# PREFIX/share/icons/hicolor, the AppStream metadata in PREFIX/share/metainfo, the man pages in
# PREFIX/share/man/man1 and the bash completion in PREFIX/share/bash-completion/completions.
# Installed into a live prefix, it then rebuilds the prefix's MIME and desktop-entry
# databases so the desktop knows the types at once; under DESTDIR (a package being staged)
# that is left to the packager, whose installed system does it.
#
# The build tree mirrors the same share/ layout beside bin/, so running from the build tree
# finds everything without installing.

set(bekit_programs velorin bekit-query-viewer hey rc resdump tagwright
  mkindex lsindex addattr catattr listattr rmattr query reindex bekit-indexd)
foreach(program ${bekit_programs})
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION bin)
  endif()
endforeach()

set(bekit_share ${CMAKE_BINARY_DIR}/share)
configure_file(${CMAKE_SOURCE_DIR}/data/velorin.desktop ${bekit_share}/applications/velorin.desktop COPYONLY)
configure_file(${CMAKE_SOURCE_DIR}/data/bekit-query.xml ${bekit_share}/mime/packages/bekit-query.xml COPYONLY)
# The desktop entries name their programs by absolute path under the prefix installed to.
set(bekit_entries ${CMAKE_SOURCE_DIR}/data/velorin.desktop)
if(EXISTS ${CMAKE_SOURCE_DIR}/tools/query-viewer/bekit-query-viewer.desktop)
  list(APPEND bekit_entries ${CMAKE_SOURCE_DIR}/tools/query-viewer/bekit-query-viewer.desktop)
endif()
install(CODE "
  set(bekit_entry_sources \"${bekit_entries}\")
  set(bekit_build_dir \"${CMAKE_BINARY_DIR}\")
  include(\"${CMAKE_SOURCE_DIR}/cmake/InstallEntries.cmake\")
")
install(FILES ${CMAKE_SOURCE_DIR}/data/bekit-query.xml DESTINATION share/mime/packages)
configure_file(${CMAKE_SOURCE_DIR}/data/velorin-playlists.xml ${bekit_share}/mime/packages/velorin-playlists.xml COPYONLY)
install(FILES ${CMAKE_SOURCE_DIR}/data/velorin-playlists.xml DESTINATION share/mime/packages)

if(TARGET velorin AND COMMAND bekit_add_icon_png)
  foreach(size 32 16)
    if(size EQUAL 32)
      set(type ICON)
    else()
      set(type MICN)
    endif()
    set(png ${bekit_share}/icons/hicolor/${size}x${size}/apps/velorin.png)
    file(MAKE_DIRECTORY ${bekit_share}/icons/hicolor/${size}x${size}/apps)
    bekit_add_icon_png(velorin ${type} 101 ${png})
    install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
  endforeach()
endif()

# Scalable icons for Velorin and the viewer (every size from one drawing), and Velorin's
# AppStream metadata, which software centres show.
foreach(icon velorin bekit-query-viewer)
  configure_file(${CMAKE_SOURCE_DIR}/data/icons/${icon}.svg ${bekit_share}/icons/hicolor/scalable/apps/${icon}.svg COPYONLY)
  install(FILES ${CMAKE_SOURCE_DIR}/data/icons/${icon}.svg DESTINATION share/icons/hicolor/scalable/apps)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/data/com.orvanta.Velorin.metainfo.xml DESTINATION share/metainfo)

bekit_add_completion()

install(CODE [[
  set(share "${CMAKE_INSTALL_PREFIX}/share")
  if(NOT "$ENV{DESTDIR}" STREQUAL "")
    message(STATUS "DESTDIR is set: the MIME and desktop databases of ${share} are left to the packager")
  else()
    foreach(step "update-mime-database;${share}/mime" "update-desktop-database;-q;${share}/applications")
      list(GET step 0 tool)
      find_program(BEKIT_${tool} ${tool})
      if(NOT BEKIT_${tool})
        message(WARNING "${tool} not found: the desktop learns the types installed in ${share} only when it runs")
        continue()
      endif()
      list(REMOVE_AT step 0)
      list(JOIN step " " arguments)
      execute_process(COMMAND ${BEKIT_${tool}} ${step} RESULT_VARIABLE result ERROR_VARIABLE errors)
      if(result EQUAL 0)
        message(STATUS "Registered: ${tool} ${arguments}")
      else()
        message(WARNING "${tool} ${arguments} failed (${result}): ${errors}")
      endif()
    endforeach()
  endif()
]])

# The index keeper's systemd user unit (optional; kit programs start the keeper on demand).
# Made at install time, so that it names the keeper under the prefix actually installed to,
# in a directory of that prefix's own: installs to two prefixes at once do not share it.
install(CODE "
  string(SHA1 bekit_unit_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(bekit_unit_dir \"${CMAKE_BINARY_DIR}/systemd/\${bekit_unit_dir}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/data/bekit-indexd.service.in\"
    \"\${bekit_unit_dir}/bekit-indexd.service\" @ONLY)
  file(INSTALL \"\${bekit_unit_dir}/bekit-indexd.service\"
    DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/user\")
  file(REMOVE_RECURSE \"\${bekit_unit_dir}\")
")

# Everything installed and nothing else (no tests, no benchmarks): what `scripts/run` builds,
# whatever else the tree is configured for.
add_custom_target(bekit-installed)
foreach(target ${bekit_programs} bekit_atk bekit_completion velorin_ICON_101_png velorin_MICN_101_png)
  if(TARGET ${target})
    add_dependencies(bekit-installed ${target})
  endif()
endforeach()
