# cmake -DNM=<nm> -DOBJCOPY=<objcopy> -DINPUT=<archive> -DOUTPUT=<archive> -DIMPORT_PREFIX=<text>
#       -DIMPORT_RENAMED=<text> -DEXPORT_PREFIX=<text> [-DDROP_MEMBERS=<member,...>] [-DAR=<ar>]
#       -P rename_archive.cmake
#
# Copies a static library with its names moved to another library's naming: every undefined name
# that begins with IMPORT_PREFIX is taken from IMPORT_RENAMED + the rest instead (the SDL 1.2
# layer's renamed core), and every global definition gets EXPORT_PREFIX in front. DROP_MEMBERS
# leaves members out of the copy.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/OvReadSymbols.cmake)
ov_read_symbols(${NM} ${INPUT} lines)
set(renames "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([A-Za-z_][A-Za-z0-9_]*) ([A-Za-z]) ")
    continue()
  endif()
  set(name ${CMAKE_MATCH_1})
  set(type ${CMAKE_MATCH_2})
  if(DEFINED renamed_${name})
    continue()
  endif()
  string(LENGTH "${IMPORT_PREFIX}" import_length)
  string(SUBSTRING "${name}" 0 ${import_length} head)
  if(type STREQUAL "U" AND head STREQUAL IMPORT_PREFIX)
    string(SUBSTRING "${name}" ${import_length} -1 rest)
    string(APPEND renames "${name} ${IMPORT_RENAMED}${rest}\n")
    set(renamed_${name} 1)
  elseif(type MATCHES "^[TDBRGSVW]$")
    string(APPEND renames "${name} ${EXPORT_PREFIX}${name}\n")
    set(renamed_${name} 1)
  endif()
endforeach()
file(WRITE ${OUTPUT}.syms "${renames}")
execute_process(COMMAND ${OBJCOPY} --redefine-syms=${OUTPUT}.syms ${INPUT} ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objcopy failed on ${INPUT}")
endif()
string(REPLACE "," ";" DROP_MEMBERS "${DROP_MEMBERS}")
foreach(member IN LISTS DROP_MEMBERS)
  execute_process(COMMAND ${AR} d ${OUTPUT} ${member} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not drop ${member} from ${OUTPUT}")
  endif()
endforeach()
