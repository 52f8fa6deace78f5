# Run by `cmake --install`: writes the desktop entries bekit_entry_sources into
# PREFIX/share/applications with their programs named by absolute path under the prefix
# installed to (Exec and a TryExec), so that the desktop finds them at once, before the
# prefix's bin/ is on anyone's PATH. Made in a directory of that prefix's own below
# bekit_build_dir, so two installs at once do not share it.
string(SHA1 bekit_entry_dir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(bekit_entry_dir "${bekit_build_dir}/installing/${bekit_entry_dir}")
set(bekit_bin "${CMAKE_INSTALL_PREFIX}/bin")
if(bekit_bin MATCHES "[\"`$\\\\]")
  message(FATAL_ERROR "the install prefix ${CMAKE_INSTALL_PREFIX} holds a character a desktop entry cannot name")
endif()
# Exec quotes a path with blanks or other reserved characters; a '%' is written twice.
string(REPLACE "%" "%%" bekit_exec_bin "${bekit_bin}")
if(bekit_exec_bin MATCHES "[^A-Za-z0-9/._+,:@=~-]")
  set(bekit_quote "\"")
else()
  set(bekit_quote "")
endif()
file(MAKE_DIRECTORY "${bekit_entry_dir}")
foreach(source ${bekit_entry_sources})
  get_filename_component(name "${source}" NAME)
  file(READ "${source}" text)
  if(NOT text MATCHES "\nExec=([^ \n]+)")
    message(FATAL_ERROR "${source} has no Exec line")
  endif()
  set(program "${CMAKE_MATCH_1}")
  string(REPLACE "\nExec=${program}"
    "\nTryExec=${bekit_bin}/${program}\nExec=${bekit_quote}${bekit_exec_bin}/${program}${bekit_quote}"
    text "${text}")
  file(WRITE "${bekit_entry_dir}/${name}" "${text}")
  file(INSTALL "${bekit_entry_dir}/${name}" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")
endforeach()
file(REMOVE_RECURSE "${bekit_entry_dir}")
