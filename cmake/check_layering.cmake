# The floor plan of src/: each folder and the folders it may include. A
# project header included from a folder not listed for it fails the check,
# naming the file and the line. Run as
#   cmake -DSOURCE_DIR=<repository> -P cmake/check_layering.cmake
# (the ctest test "architecture.layering" does). docs/architecture.md shows
# the same plan as a picture; change both together.
#
# A folder's own subfolders belong to it (platform/d3dx9/xfile is part of
# platform/d3dx9), except where a subfolder is a floor of its own
# (platform/d3d9/gl and platform/d3d9/trace stand above platform/d3d9).

cmake_minimum_required(VERSION 3.25)

set(DP_FLOORS
  "platform/d3d9:"
  "platform/d3d9/trace:platform/d3d9"
  "platform/d3d9/gl:platform/d3d9"
  "platform/os:platform/d3d9"
  "platform/d3dx9:platform/d3d9,platform/os"
  "platform/audio:"
  "core:"
  "resources:core,platform/os"
  "scene:core,platform/d3d9,platform/d3dx9"
  "script:core"
  "scriptapi:script,scene,resources,core,platform/d3d9,platform/d3dx9"
  "timeline:script,scene,resources,core,platform/d3d9,platform/d3dx9"
  "graphics:scriptapi,script,scene,resources,core,platform/d3d9,platform/d3dx9"
  "audio:scriptapi,script,scene,resources,core,platform/audio,platform/d3d9,platform/d3dx9"
  "physics:graphics,scriptapi,script,scene,resources,core,platform/d3d9,platform/d3dx9"
  "api:graphics,audio,physics,timeline,scriptapi,script,scene,resources,core,platform/d3d9,platform/d3dx9"
  "app:api,graphics,audio,physics,timeline,scriptapi,script,scene,resources,core,platform/d3d9,platform/d3d9/gl,platform/d3d9/trace,platform/d3dx9,platform/audio,platform/os"
)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layering: give -DSOURCE_DIR=<repository>")
endif()

set(_floors "")
foreach(entry ${DP_FLOORS})
  string(REPLACE ":" ";" _parts "${entry}")
  list(GET _parts 0 _floor)
  list(APPEND _floors ${_floor})
  list(LENGTH _parts _n)
  set(_allowed_${_floor} "")
  if(_n GREATER 1)
    list(GET _parts 1 _list)
    string(REPLACE "," ";" _allowed_${_floor} "${_list}")
  endif()
endforeach()

# The floor a path (relative to src/, a folder) belongs to: the longest
# floor name it starts with; empty when none.
function(dp_floor_of path out)
  set(_best "")
  foreach(f ${_floors})
    if(path STREQUAL f OR path MATCHES "^${f}/")
      string(LENGTH "${f}" _len)
      string(LENGTH "${_best}" _best_len)
      if(_len GREATER _best_len)
        set(_best ${f})
      endif()
    endif()
  endforeach()
  set(${out} "${_best}" PARENT_SCOPE)
endfunction()

set(_errors "")
file(GLOB_RECURSE _files RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp)
# Every folder that holds code must be on the plan.
foreach(file ${_files})
  get_filename_component(_dir ${file} DIRECTORY)
  if(_dir STREQUAL "")
    continue()
  endif()
  dp_floor_of(${_dir} _floor)
  if(_floor STREQUAL "")
    list(APPEND _errors "src/${file}: folder src/${_dir} is not on the floor plan (cmake/check_layering.cmake)")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/src/${file} _includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line ${_includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" _header "${line}")
    get_filename_component(_header_dir ${_header} DIRECTORY)
    if(_header_dir STREQUAL "")
      continue() # a header beside the file
    endif()
    dp_floor_of(${_header_dir} _target)
    if(_target STREQUAL "" OR _target STREQUAL _floor)
      continue() # not a project folder, or the floor's own
    endif()
    list(FIND _allowed_${_floor} ${_target} _at)
    if(_at EQUAL -1)
      list(APPEND _errors "src/${file}: ${_floor} may not include ${_header} (${_target} is not below it)")
    endif()
  endforeach()
endforeach()

if(_errors)
  list(JOIN _errors "\n" _text)
  message(FATAL_ERROR "Layering broken:\n${_text}")
endif()
message(STATUS "Layering holds for ${SOURCE_DIR}/src")
