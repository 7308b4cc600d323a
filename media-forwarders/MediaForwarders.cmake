# ov_add_media_library(<target> NODE <version node> [PREFIX <text>]
#                      GROUPS <library> <names file | EXPORTS> [<library> <names file | EXPORTS> ...]
#                      [SOURCES ...] [LINK ...] [WHOLE_ARCHIVES ...] [EXPORT_PATTERNS ...])
# A shared library whose exports are forwarding stubs, all under NODE: one stub a forwarded name,
# named PREFIX + the name, jumping to that name in its group's library (a target or a file). A
# group forwards the names of its list file, or with EXPORTS every function its library exports.
# The group libraries are needed libraries of the result, so the loader maps them before the
# resolver runs; the file binds its own references to its own definitions and everything at load.
# WHOLE_ARCHIVES are static libraries carried whole, whose functions matching EXPORT_PATTERNS
# (version-script globs) are exported under NODE too.
set(OV_MEDIA_FORWARDERS_DIR ${CMAKE_CURRENT_LIST_DIR})

function(ov_add_media_library target)
  cmake_parse_arguments(M "" "NODE;PREFIX;OUTPUT_NAME" "GROUPS;SOURCES;LINK;WHOLE_ARCHIVES;EXPORT_PATTERNS" ${ARGN})
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_forwarders)
  file(MAKE_DIRECTORY ${generated})
  set(outputs ${generated}/forward_table.c ${generated}/forwarding_stubs.S ${generated}/exports.map
              ${generated}/forwarded_names.tsv)
  set(args "")
  set(depends ${OV_MEDIA_FORWARDERS_DIR}/generate_forwarders.cmake)
  set(needed "")
  set(index 0)
  list(LENGTH M_GROUPS group_words)
  math(EXPR odd "${group_words} % 2")
  if(group_words EQUAL 0 OR odd)
    message(FATAL_ERROR "ov_add_media_library(${target}): GROUPS takes pairs of library and names")
  endif()
  while(M_GROUPS)
    list(POP_FRONT M_GROUPS library names)
    if(TARGET ${library})
      set(file $<TARGET_FILE:${library}>)
      list(APPEND depends ${library})
    else()
      file(REAL_PATH ${library} file)
      list(APPEND depends ${file})
    endif()
    list(APPEND needed ${library})
    list(APPEND args -DGROUP_${index}_LIBRARY=${file})
    if(NOT names STREQUAL "EXPORTS")
      list(APPEND args -DGROUP_${index}_NAMES=${names})
      list(APPEND depends ${names})
    endif()
    math(EXPR index "${index} + 1")
  endwhile()
  string(REPLACE ";" "," patterns "${M_EXPORT_PATTERNS}")
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -DOUT_DIR=${generated} -DNODE=${M_NODE} "-DPREFIX=${M_PREFIX}"
            -DNM=${CMAKE_NM} -DOBJDUMP=${CMAKE_OBJDUMP} -DGROUP_COUNT=${index} ${args}
            "-DEXPORT_PATTERNS=${patterns}"
            -P ${OV_MEDIA_FORWARDERS_DIR}/generate_forwarders.cmake
    DEPENDS ${depends}
    COMMENT "Generating the forwarding stubs of ${target}"
    VERBATIM)

  add_library(${target} SHARED
    ${OV_MEDIA_FORWARDERS_DIR}/forwarders.c
    ${generated}/forward_table.c
    ${generated}/forwarding_stubs.S
    ${M_SOURCES})
  target_include_directories(${target} PRIVATE ${OV_MEDIA_FORWARDERS_DIR})
  # The archives come first, so that the libraries after them satisfy what they need.
  if(M_WHOLE_ARCHIVES)
    target_link_libraries(${target} PRIVATE -Wl,--whole-archive ${M_WHOLE_ARCHIVES} -Wl,--no-whole-archive)
  endif()
  # Needed even though nothing in the file refers to them by name: the resolver finds them mapped.
  target_link_libraries(${target} PRIVATE ov_abi_headers -Wl,--no-as-needed ${needed} -Wl,--as-needed
                        ${M_LINK} ${CMAKE_DL_LIBS})

  if(NOT M_OUTPUT_NAME)
    set(M_OUTPUT_NAME ${target})
  endif()
  set_target_properties(${target} PROPERTIES
    C_VISIBILITY_PRESET hidden
    OUTPUT_NAME ${M_OUTPUT_NAME}
    LINK_DEPENDS ${generated}/exports.map
    OV_FORWARDED_NAMES ${generated}/forwarded_names.tsv)
  target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,-Bsymbolic -Wl,-z,now
                      -Wl,--version-script=${generated}/exports.map)
endfunction()
