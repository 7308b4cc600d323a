find_program(OV_CYTHON cython3 REQUIRED)
set(OV_CYTHON_MODULE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/cython/cython_module.cmake)

# ov_cython_module(<c_var> NAME <dotted name> PYX <file>): the C that Cython writes for one module
# of a statically linked engine, with its initialiser named PyInit_<dotted name with underscores>
# (multi-phase, as Cython makes it), built in the calling directory; its path goes into <c_var>.
function(ov_cython_module c_var)
  cmake_parse_arguments(C "" "NAME;PYX" "" ${ARGN})
  string(REPLACE "." "_" stem ${C_NAME})
  set(stage ${CMAKE_CURRENT_BINARY_DIR}/cython)
  set(output ${stage}/${stem}.c)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DCYTHON=${OV_CYTHON} -DPYX=${C_PYX} -DNAME=${C_NAME} -DSTAGE=${stage}
            -DOUTPUT=${output} -P ${OV_CYTHON_MODULE_SCRIPT}
    DEPENDS ${C_PYX} ${OV_CYTHON_MODULE_SCRIPT}
    COMMENT "Cython: ${C_NAME}")
  set_source_files_properties(${output} PROPERTIES COMPILE_OPTIONS
                              "-Wno-unused-function;-Wno-unused-parameter;-Wno-missing-field-initializers")
  set(${c_var} ${output} PARENT_SCOPE)
endfunction()

# ov_generate_module_tables(<out_dir> LIST <file> INITIALIZER_ABI <1|2> KEY_PREFIX <text>
#                           [BEHAVIOURS_VAR <var>] [COMPILED <name> <source> ...]
#                           [COMPILED_SOURCES_VAR <var>]): writes <out_dir>/module_tables.{c,h}
# from a list of dotted module names: the module and keyed binding tables and, for every module, a
# stand-in initialiser under the engine's name that creates an empty module saying what it stands
# in for. A name followed by a behaviour kind ("pygame_sdl2.event event") is made instead by
# ov_behaviour_<kind>_module() of behaviour/<kind>_module.c: in Python 3 sets every kind, in
# Python 2 sets the kinds whose sources also build for CPython 2.7 (display, event, time); the
# kinds used are returned in <var>. COMPILED names the engine's real compiled modules, each with its C source
# or object (the C of ov_cython_module, or an object built elsewhere) exporting
# PyInit_<name with underscores>: the tables bind those initialisers, in place of a stand-in of
# the same name in the list; the sources to build into the set are returned in
# COMPILED_SOURCES_VAR.
function(ov_generate_module_tables out_dir)
  cmake_parse_arguments(G "" "LIST;INITIALIZER_ABI;KEY_PREFIX;BEHAVIOURS_VAR;COMPILED_SOURCES_VAR" "COMPILED"
                        ${ARGN})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${G_LIST})
  file(STRINGS ${G_LIST} listed REGEX "^[^#]")
  get_filename_component(list_name ${G_LIST} NAME)
  set(compiled_names "")
  set(compiled_sources "")
  list(LENGTH G_COMPILED compiled_fields)
  math(EXPR odd "${compiled_fields} % 2")
  if(odd)
    message(FATAL_ERROR "COMPILED takes pairs of a module name and its source")
  endif()
  while(G_COMPILED)
    list(POP_FRONT G_COMPILED compiled_name compiled_source)
    list(APPEND compiled_names ${compiled_name})
    list(APPEND compiled_sources ${compiled_source})
  endwhile()
  # The list's names, without those that come compiled, and the compiled ones, in byte order.
  set(names "")
  foreach(line IN LISTS listed)
    string(REGEX REPLACE "[ \t].*" "" listed_name "${line}")
    if(NOT listed_name IN_LIST compiled_names)
      list(APPEND names "${line}")
    endif()
  endforeach()
  list(APPEND names ${compiled_names})
  list(SORT names COMPARE STRING)
  if(G_INITIALIZER_ABI EQUAL 2)
    set(prefix "PyInit_")
  else()
    set(prefix "init")
  endif()
  set(inits "")
  set(modules "")
  set(keyed "")
  set(index 0)
  set(behaviours "")
  # The behaviour kinds whose sources build for CPython 2.7 as well as for CPython 3.
  set(python2_kinds display event time)
  foreach(line IN LISTS names)
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(GET fields 0 name)
    list(LENGTH fields field_count)
    set(kind "")
    if(field_count GREATER 1)
      list(GET fields 1 listed_kind)
      if(G_INITIALIZER_ABI EQUAL 2 OR listed_kind IN_LIST python2_kinds)
        set(kind ${listed_kind})
      endif()
    endif()
    string(REPLACE "." "_" symbol "${prefix}${name}")
    set(doc "Stands in for the engine's compiled module ${name}.")
    if(name IN_LIST compiled_names)
      string(APPEND inits "PyMODINIT_FUNC ${symbol}(void);\n")
    elseif(kind)
      if(NOT kind IN_LIST behaviours)
        list(APPEND behaviours ${kind})
        string(APPEND inits "PyObject *ov_behaviour_${kind}_module(const char *name);\n")
      endif()
      if(G_INITIALIZER_ABI EQUAL 2)
        string(APPEND inits "PyMODINIT_FUNC ${symbol}(void) { return ov_behaviour_${kind}_module(\"${name}\"); }\n")
      else()
        # The creator registers the module itself; a Python 2 initialiser answers nothing.
        string(APPEND inits "PyMODINIT_FUNC ${symbol}(void) { ov_behaviour_${kind}_module(\"${name}\"); }\n")
      endif()
    elseif(G_INITIALIZER_ABI EQUAL 2)
      string(APPEND inits
        "static struct PyModuleDef def_${index} = {PyModuleDef_HEAD_INIT, \"${name}\", \"${doc}\", -1, NULL, NULL, NULL, NULL, NULL};\n"
        "PyMODINIT_FUNC ${symbol}(void) { return PyModule_Create(&def_${index}); }\n")
    else()
      # As a compiled Python 2 module does: it registers itself under its short name.
      string(REGEX REPLACE "^.*\\." "" short_name "${name}")
      string(APPEND inits
        "static PyMethodDef methods_${index}[] = {{NULL, NULL, 0, NULL}};\n"
        "PyMODINIT_FUNC ${symbol}(void) { Py_InitModule3(\"${short_name}\", methods_${index}, \"${doc}\"); }\n")
    endif()
    string(APPEND modules "  {32, ${index}, \"${name}\", \"${symbol}\", (void (*)(void))${symbol}},\n")
    string(APPEND keyed
      "  {40, ${index}, \"${name}\", \"${G_KEY_PREFIX}${symbol}\", \"${symbol}\", (void (*)(void))${symbol}},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  if(G_BEHAVIOURS_VAR)
    set(${G_BEHAVIOURS_VAR} ${behaviours} PARENT_SCOPE)
  endif()
  if(G_COMPILED_SOURCES_VAR)
    set(${G_COMPILED_SOURCES_VAR} ${compiled_sources} PARENT_SCOPE)
  endif()

  file(CONFIGURE OUTPUT ${out_dir}/module_tables.h @ONLY CONTENT
"/* Generated from ${list_name}. */
#ifndef OV_MODULE_TABLES_H
#define OV_MODULE_TABLES_H

#include \"ov_renpy/native_module_set.h\"

#define OV_MODULE_COUNT ${index}u
extern const OVRenPyNativeModuleBindingV1 ov_module_table[OV_MODULE_COUNT];
extern const OVRenPyNativeKeyedModuleBindingV1 ov_keyed_module_table[OV_MODULE_COUNT];

#endif
")
  file(CONFIGURE OUTPUT ${out_dir}/module_tables.c @ONLY CONTENT
"/* Generated from ${list_name}. */
#include <Python.h>

#include \"module_tables.h\"

${inits}
const OVRenPyNativeModuleBindingV1 ov_module_table[OV_MODULE_COUNT] = {
${modules}};

const OVRenPyNativeKeyedModuleBindingV1 ov_keyed_module_table[OV_MODULE_COUNT] = {
${keyed}};
")
endfunction()
