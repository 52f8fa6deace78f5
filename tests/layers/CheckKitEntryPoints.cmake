# cmake -DSOURCE_DIR=… -P CheckKitEntryPoints.cmake
#
# The kits' public headers offer programs no kit-internal member: such members take a
# bekit::Badge<Caller> or are private with a named friend. A bekit_ name left public in a
# public header is callable by anyone, and so is a function declared at the scope of
# namespace bekit there, so each one must be listed here with the reason it may stay. Names in a private section (after "private:", or at the top of a class) are
# reachable by the named friends only and need no entry. It also holds the prefix to one
# casing (below).
cmake_policy(SET CMP0057 NEW)
set(allowed
  # Constant expressions and stateless conversions: the type codes, errno to status, a
  # status's text. Programs may use them as they like.
  bekit_fourcc bekit_status_from_errno bekit_status_description
  # Read-only: host paths, a volume's root and whether it is offline, why a node's
  # attributes are kept in the index, a query's last match, a messenger's parts, a
  # handler's token, whether a looper is a window (only BWindow's constructor says so),
  # message equality, the signature rule.
  bekit_Path bekit_Root bekit_IsOffline bekit_KeptReason bekit_LastPath
  bekit_directory_path bekit_LooperId bekit_IsWindow
  bekit_HandlerToken bekit_Signature bekit_RemoteTarget bekit_Token bekit_Id bekit_Equals
  bekit_IsValidSignature
  # An executable's icon in RGBA: as read-only as GetIcon, which it converts; the desktop
  # backend shows the program's own with it.
  bekit_GetIconRGBA
  # A ref's directory path is a cache checked against (device, directory) on every resolve:
  # a wrong one costs a lookup, never the wrong file. The app kit's message format sets it.
  bekit_set_directory_path
  # A messenger to window `target` of a running application: what hey sends with.
  bekit_Remote
  # A full redraw now: as safe for a program as UpdateIfNeeded; the benchmarks time it.
  bekit_RedrawAll
  # Device pixels per logical pixel: a read-only fact about the window, as harmless as Frame().
  bekit_Scale
  # Functions of namespace bekit. What a program asks before it opens a window.
  DisplayAvailable
  # The desktop backend installs the display's bell here; a program that sets its own
  # handler only changes how its own beep sounds (the trace still records it).
  SetBeepHandler)
file(GLOB headers ${SOURCE_DIR}/platform/*/include/*.h)
list(LENGTH headers header_count)
if(header_count LESS 40)
  message(FATAL_ERROR "only ${header_count} public headers under ${SOURCE_DIR}/platform/*/include")
endif()
set(failures "")
foreach(header ${headers})
  file(STRINGS ${header} lines)
  # Access at this line: a class opens private, a struct public; a label changes it; the end
  # of a class at the start of a line returns to namespace scope.
  set(access public)
  set(in_class FALSE)
  set(in_bekit FALSE)
  set(pending "")
  foreach(line IN LISTS lines)
    # A declaration the formatter wrapped: a badge on a later line counts for its name.
    if(NOT pending STREQUAL "")
      if(line MATCHES "bekit::Badge<")
        set(pending "")
      elseif(line MATCHES "[;{}]")
        string(APPEND failures "${pending}")
        set(pending "")
      endif()
    endif()
    if(line MATCHES "^namespace bekit {")
      set(in_bekit TRUE)
      continue()
    elseif(line MATCHES "^}([^;]|$)")
      set(in_bekit FALSE)
    endif()
    # A function at the scope of namespace bekit: a declaration starting at the line's
    # start, its name before the parenthesis.
    if(in_bekit AND NOT in_class AND NOT line MATCHES "bekit::Badge<|Badge<"
        AND line MATCHES "^[A-Za-z_][A-Za-z0-9_:<>*& ]* [*&]?([A-Za-z_][A-Za-z0-9_]*)\\(")
      if(NOT CMAKE_MATCH_1 IN_LIST allowed)
        get_filename_component(file ${header} NAME)
        string(STRIP "${line}" shown)
        string(APPEND failures "  ${file}: ${shown}\n")
      endif()
    endif()
    if(line MATCHES "^(class|struct) [A-Za-z_0-9]+[^;]*$")
      if(CMAKE_MATCH_1 STREQUAL "class")
        set(access private)
        set(in_class TRUE)
      else()
        set(access public)
      endif()
    elseif(line MATCHES "^[ \t]*(public|protected|private):")
      set(access ${CMAKE_MATCH_1})
    elseif(line MATCHES "^};")
      set(access public)
      set(in_class FALSE)
    endif()
    if(NOT line MATCHES "bekit_[A-Za-z0-9_]+")
      continue()
    endif()
    string(REGEX MATCHALL "bekit_[A-Za-z0-9_]+" names "${line}")
    # One casing: a class's bekit_ members are CamelCase like its own; free functions and
    # the C-style structs (entry_ref) keep lower case.
    if(in_class)
      foreach(name ${names})
        if(NOT name MATCHES "^bekit_[A-Z][A-Za-z0-9]*$")
          get_filename_component(file ${header} NAME)
          string(STRIP "${line}" shown)
          string(APPEND failures "  ${file}: ${name} is not bekit_CamelCase: ${shown}\n")
        endif()
      endforeach()
    endif()
    # Private, or taking a badge only the named caller can make: closed to programs.
    if(access STREQUAL "private" OR line MATCHES "bekit::Badge<")
      continue()
    endif()
    set(found "")
    foreach(name ${names})
      if(NOT name IN_LIST allowed)
        get_filename_component(file ${header} NAME)
        string(STRIP "${line}" shown)
        string(APPEND found "  ${file}: ${shown}\n")
      endif()
    endforeach()
    if(line MATCHES "\\(" AND NOT line MATCHES "[;{}]")
      set(pending "${found}")
    else()
      string(APPEND failures "${found}")
    endif()
  endforeach()
endforeach()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "kit-internal members a program could call (take a Badge, make them "
    "private with a named friend, or list the name with its reason):\n${failures}")
endif()
message(STATUS "${header_count} public headers offer no kit-internal member but the listed ones")
