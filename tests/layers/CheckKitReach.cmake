# cmake -DCOMPILE_COMMANDS=… -DSOURCE_DIR=… -DKIT_TOOLS="dir=kit;…" -DREACH_INSIDE="file=kit;…"
#   -P CheckKitReach.cmake
#
# Reads the include paths every source of the kits, the tools and the program is compiled
# with, and fails where one could reach more than its layer allows:
#   - a kit's source: its own kit's headers, the public headers of the kits below it, and
#     the support kit's toolbox (its private headers); another kit's inside only where
#     bekit_reach_inside names the file and the reason;
#   - a tool's source: public headers, plus the inside of the kit it is part of (and of the
#     kits below that) where bekit_kit_tool names the tool and the reason;
#   - the program (app/): public headers only.
# It also fails on a quoted include that climbs out of its folder into a kit ("../"), which
# include paths cannot see, and on a kit's private header included like a public one (<…>)
# anywhere in the tree.
cmake_policy(SET CMP0057 NEW)
set(kits support geometry storage app interface)

# The kits at and below `kit`, lowest first.
function(kits_up_to kit out)
  set(result "")
  foreach(k ${kits})
    list(APPEND result ${k})
    if(k STREQUAL kit)
      break()
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# "key=value;…" looked up by key: every value for it.
function(lookup pairs key out)
  set(result "")
  foreach(pair ${pairs})
    string(REGEX MATCH "^([^=]+)=(.+)$" matched "${pair}")
    if(matched AND CMAKE_MATCH_1 STREQUAL key)
      list(APPEND result ${CMAKE_MATCH_2})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

file(READ ${COMPILE_COMMANDS} commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(failures "")
set(checked 0)
set(tools_seen "")
foreach(i RANGE ${last})
  string(JSON file GET "${commands}" ${i} file)
  if(NOT file MATCHES "^${SOURCE_DIR}/(platform|tools|app)/")
    continue()
  endif()
  file(RELATIVE_PATH rel ${SOURCE_DIR} ${file})
  # What this source may see: public headers of `public_up_to` and below, the insides listed.
  if(rel MATCHES "^platform/([a-z]+)/")
    set(kit ${CMAKE_MATCH_1})
    set(public_up_to ${kit})
    set(insides ${kit} support)
    lookup("${REACH_INSIDE}" "${rel}" extra)
    list(APPEND insides ${extra})
  elseif(rel MATCHES "^tools/([^/]+)/")
    set(tool tools/${CMAKE_MATCH_1})
    list(APPEND tools_seen ${tool})
    set(public_up_to interface)
    set(insides "")
    lookup("${KIT_TOOLS}" "${tool}" tool_kits)
    foreach(k ${tool_kits})
      kits_up_to(${k} below)
      list(APPEND insides ${below})
    endforeach()
  else()
    set(public_up_to interface)
    set(insides "")
  endif()
  kits_up_to(${public_up_to} publics)
  string(JSON command GET "${commands}" ${i} command)
  string(REGEX MATCHALL "-I[ ]*[^ ]+|-isystem[ ]+[^ ]+" flags "${command}")
  foreach(flag ${flags})
    string(REGEX REPLACE "^-(I|isystem)[ ]*" "" dir "${flag}")
    if(NOT dir MATCHES "^${SOURCE_DIR}/platform/([a-z]+)(/include)?/?$")
      continue()
    endif()
    set(seen ${CMAKE_MATCH_1})
    if(CMAKE_MATCH_2)
      if(NOT seen IN_LIST publics)
        string(APPEND failures "  ${rel} sees the public headers of ${seen}, a kit above it\n")
      endif()
    elseif(NOT seen IN_LIST insides)
      string(APPEND failures "  ${rel} sees the inside of the ${seen} kit\n")
    endif()
  endforeach()
  math(EXPR checked "${checked} + 1")
endforeach()

# A tool named as part of a kit that has no sources any more would keep a reach for nothing.
foreach(pair ${KIT_TOOLS})
  string(REGEX MATCH "^([^=]+)=" matched "${pair}")
  if(NOT CMAKE_MATCH_1 IN_LIST tools_seen)
    string(APPEND failures "  ${CMAKE_MATCH_1} is named as part of a kit but was not compiled\n")
  endif()
endforeach()
if(checked LESS 100)
  message(FATAL_ERROR "only ${checked} sources of the kits, tools and program in ${COMPILE_COMMANDS}")
endif()

# Quoted includes are looked up beside the source first: "../" would climb past the paths.
file(GLOB_RECURSE sources ${SOURCE_DIR}/platform/*.h ${SOURCE_DIR}/platform/*.cpp
  ${SOURCE_DIR}/tools/*.h ${SOURCE_DIR}/tools/*.cpp ${SOURCE_DIR}/app/*.h ${SOURCE_DIR}/app/*.cpp)
foreach(source ${sources})
  file(STRINGS ${source} climbs REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*\\.\\./")
  foreach(line ${climbs})
    file(RELATIVE_PATH rel ${SOURCE_DIR} ${source})
    string(STRIP "${line}" shown)
    string(APPEND failures "  ${rel}: ${shown}\n")
  endforeach()
endforeach()

# One spelling tells a kit's inside from its API: a kit's private header is included in
# quotes, so that <…> names only the public headers a user's program may include too.
file(GLOB_RECURSE private_headers ${SOURCE_DIR}/platform/*.h)
list(FILTER private_headers EXCLUDE REGEX "/include/[^/]+\\.h$")
set(private_names "")
foreach(header ${private_headers})
  get_filename_component(name ${header} NAME)
  list(APPEND private_names ${name})
endforeach()
file(GLOB_RECURSE with_tests ${SOURCE_DIR}/tests/*.h ${SOURCE_DIR}/tests/*.cpp
  ${SOURCE_DIR}/bench/*.h ${SOURCE_DIR}/bench/*.cpp)
foreach(source ${sources} ${with_tests})
  file(STRINGS ${source} angled REGEX "^[ \t]*#[ \t]*include[ \t]*<[^>]+>")
  foreach(line ${angled})
    string(REGEX MATCH "<([^>]+)>" matched "${line}")
    get_filename_component(name "${CMAKE_MATCH_1}" NAME)
    if(name IN_LIST private_names)
      file(RELATIVE_PATH rel ${SOURCE_DIR} ${source})
      string(STRIP "${line}" shown)
      string(APPEND failures "  ${rel}: ${shown} (a kit's private header: include it in quotes)\n")
    endif()
  endforeach()
endforeach()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "sources that reach past their layer:\n${failures}")
endif()
message(STATUS "${checked} sources of the kits, tools and program see only what their layer allows")
