# cmake -DCOMPILE_COMMANDS=… -DSOURCE_DIR=… -DPROBE_DIR=… -P CheckLayers.cmake
#
# Takes the compile command of app/main.cpp and uses it, unchanged but for its input and
# output, to compile small probes:
#   - every public header of every kit, alone: it must compile (a public header stands on
#     public headers only);
#   - an include of a private header of every folder that holds them, by name and by its path
#     in the kit: it must fail with "No such file", and for that reason only;
#   - a call of a kit-internal entry point, and an override of one: they must fail, as the
#     badge they take is an incomplete type outside the kit.
cmake_policy(SET CMP0057 NEW)
file(READ ${COMPILE_COMMANDS} commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(command "")
foreach(i RANGE ${last})
  string(JSON file GET "${commands}" ${i} file)
  if(file STREQUAL "${SOURCE_DIR}/app/main.cpp")
    string(JSON command GET "${commands}" ${i} command)
    string(JSON directory GET "${commands}" ${i} directory)
    break()
  endif()
endforeach()
if(command STREQUAL "")
  message(FATAL_ERROR "app/main.cpp is not in ${COMPILE_COMMANDS}")
endif()
separate_arguments(arguments UNIX_COMMAND "${command}")
# Drop "-o OBJECT" and "-c SOURCE"; the probe goes in their place.
set(flags "")
set(skip FALSE)
foreach(a ${arguments})
  if(skip)
    set(skip FALSE)
  elseif(a STREQUAL "-o" OR a STREQUAL "-c")
    set(skip TRUE)
  else()
    list(APPEND flags "${a}")
  endif()
endforeach()

file(MAKE_DIRECTORY ${PROBE_DIR})
set(failures "")

function(compile_probe name text result_var output_var)
  set(probe ${PROBE_DIR}/${name}.cpp)
  file(WRITE ${probe} "${text}")
  execute_process(COMMAND ${flags} -fsyntax-only ${probe}
    WORKING_DIRECTORY ${directory}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${output_var} "${out}" PARENT_SCOPE)
endfunction()

file(GLOB public_headers ${SOURCE_DIR}/platform/*/include/*.h)
list(LENGTH public_headers public_count)
if(public_count LESS 40)
  message(FATAL_ERROR "only ${public_count} public headers found under platform/*/include")
endif()
foreach(header ${public_headers})
  get_filename_component(name ${header} NAME)
  string(MAKE_C_IDENTIFIER "public_${name}" probe)
  compile_probe(${probe} "#include <${name}>\n" result out)
  if(NOT result EQUAL 0)
    string(APPEND failures "public header ${name} does not compile on its own:\n${out}\n")
  endif()
endforeach()

# Every folder of private headers, by rule: the first header of each, spelled by its name and
# by its path inside the kit, in angle brackets and in quotes. Include paths are per folder,
# so one header that does not resolve stands for its folder.
file(GLOB_RECURSE private_headers ${SOURCE_DIR}/platform/*.h)
list(FILTER private_headers EXCLUDE REGEX "/include/[^/]+\\.h$")
list(SORT private_headers)
set(folders_seen "")
set(private_probes 0)
foreach(header ${private_headers})
  get_filename_component(folder ${header} DIRECTORY)
  if(folder IN_LIST folders_seen)
    continue()
  endif()
  list(APPEND folders_seen ${folder})
  file(RELATIVE_PATH in_platform ${SOURCE_DIR}/platform ${header})
  # The path inside the kit: drop the kit's own folder.
  string(REGEX REPLACE "^[^/]+/" "" in_kit "${in_platform}")
  get_filename_component(name ${header} NAME)
  set(spellings "<${name}>" "\"${name}\"")
  if(NOT in_kit STREQUAL name)
    list(APPEND spellings "<${in_kit}>" "\"${in_kit}\"")
  endif()
  foreach(spelling ${spellings})
    string(MAKE_C_IDENTIFIER "private_${in_platform}_${spelling}" probe)
    compile_probe(${probe} "#include ${spelling}\n" result out)
    math(EXPR private_probes "${private_probes} + 1")
    string(REGEX REPLACE "^[<\"]|[>\"]$" "" spelled "${spelling}")
    if(result EQUAL 0)
      string(APPEND failures "app/ can include the private header ${in_platform} as ${spelling}\n")
    elseif(NOT out MATCHES "${spelled}: No such file")
      string(APPEND failures "including ${spelling} from app/ failed for another reason:\n${out}\n")
    endif()
  endforeach()
endforeach()
list(LENGTH folders_seen folder_count)
if(folder_count LESS 8)
  message(FATAL_ERROR "only ${folder_count} folders of private headers found under platform/")
endif()

# A kit-internal entry point seen in a public header cannot be used from app/: its badge is
# an incomplete type there, so neither a call nor an override compiles, and for that reason.
function(expect_unreachable name text)
  compile_probe(${name} "${text}" result out)
  if(result EQUAL 0)
    set(failures "${failures}app/ can reach a kit-internal entry point (${name})\n" PARENT_SCOPE)
  elseif(NOT out MATCHES "incomplete")
    set(failures "${failures}the probe ${name} failed for another reason:\n${out}\n" PARENT_SCOPE)
  endif()
endfunction()
expect_unreachable(entry_call [=[
#include <Window.h>
void Probe(BWindow* window) { window->ClosePopup({}); }
]=])
expect_unreachable(entry_override [=[
#include <View.h>
struct Probe : BView {
  using BView::BView;
  bool AcceptsFocus(bekit::Badge<BView>) const override { return true; }
};
]=])
expect_unreachable(entry_call_app [=[
#include <Messenger.h>
void Probe() { bekit::SetRemoteMessengerHooks({}, {}); }
]=])
# Private with a named friend: a program's call fails on access.
function(expect_private name text)
  compile_probe(${name} "${text}" result out)
  if(result EQUAL 0)
    set(failures "${failures}app/ can reach a kit-internal entry point (${name})\n" PARENT_SCOPE)
  elseif(NOT out MATCHES "private")
    set(failures "${failures}the probe ${name} failed for another reason:\n${out}\n" PARENT_SCOPE)
  endif()
endfunction()
expect_private(entry_private [=[
#include <Query.h>
void Probe(BQuery* query) { query->bekit_SetUpdateSink(nullptr); }
]=])
expect_private(entry_looper_table [=[
#include <Looper.h>
BLooper* Probe(int32 id) { return BLooper::bekit_LockLooper(id); }
]=])
expect_private(entry_looper_ids [=[
#include <Looper.h>
#include <vector>
std::vector<int32> Probe() { return BLooper::bekit_Loopers(); }
]=])
expect_private(entry_handler_token [=[
#include <Handler.h>
BHandler* Probe(int32 token) { return BHandler::bekit_HandlerForToken(token); }
]=])

# Whether a looper is a window is a fact the kits cast on, not a hook: a program's looper
# cannot claim it by overriding.
compile_probe(entry_window_claim [=[
#include <Looper.h>
struct Probe : BLooper {
  bool bekit_IsWindow() const override { return true; }
};
]=] result out)
if(result EQUAL 0)
  string(APPEND failures "app/ can make a looper claim to be a window (entry_window_claim)\n")
elseif(NOT out MATCHES "override")
  string(APPEND failures "the probe entry_window_claim failed for another reason:\n${out}\n")
endif()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "${public_count} public headers stand alone; ${folder_count} folders of private headers (${private_probes} spellings) and kit-internal entry points unreachable from app/")
