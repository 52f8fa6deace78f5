# cmake -DSOURCE_DIR=… -P CheckKitEntryPoints.cmake
#
# The interface kit's public headers offer programs no kit-internal member: such members take
# a bekit::Badge<Caller> or are private with a named friend. A bekit_ name left in a public
# header is callable by anyone, so each one must be listed here with the reason it may stay.
cmake_policy(SET CMP0057 NEW)
set(allowed
  # The app kit's looper hook, overridden by BWindow; the app kit owns the name.
  bekit_IsWindow
  # A full redraw now: as safe for a program as UpdateIfNeeded; the benchmarks time it.
  bekit_RedrawAll
  # Device pixels per logical pixel: a read-only fact about the window, as harmless as Frame().
  bekit_Scale)
file(GLOB headers ${SOURCE_DIR}/platform/interface/include/*.h)
if(NOT headers)
  message(FATAL_ERROR "no public headers under ${SOURCE_DIR}/platform/interface/include")
endif()
set(failures "")
foreach(header ${headers})
  file(STRINGS ${header} lines REGEX "bekit_[A-Za-z0-9_]+")
  foreach(line ${lines})
    string(REGEX MATCHALL "bekit_[A-Za-z0-9_]+" names "${line}")
    foreach(name ${names})
      if(NOT name IN_LIST allowed)
        get_filename_component(file ${header} NAME)
        string(STRIP "${line}" shown)
        string(APPEND failures "  ${file}: ${shown}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "kit-internal members a program could call (take a Badge, or list the "
    "name with its reason):\n${failures}")
endif()
message(STATUS "interface headers offer no kit-internal member but the listed ones")
