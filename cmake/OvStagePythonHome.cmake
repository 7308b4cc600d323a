# cmake -DSOURCE=<stdlib> -DDESTINATION=<dir> -DCERTIFICATES=<pem> -DPYTHON=<interpreter>
#       -DGENERATION=<2|3> -DSTAMP=<file> -P OvStagePythonHome.cmake
# Mirrors the standard library into DESTINATION with hard links (copies across file systems),
# leaving out the interpreter's own tests, caches and installed packages, then compiles it with
# PYTHON into __pycache__ beside each source (the interpreter's own tree is never written).
# GENERATION is the interpreter's major version; it decides whether there is anything to compile.
if(NOT GENERATION MATCHES "^[23]$")
  message(FATAL_ERROR "GENERATION must be 2 or 3, not \"${GENERATION}\"")
endif()
file(REMOVE_RECURSE "${DESTINATION}")
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${SOURCE}" "${SOURCE}/*")
foreach(relative IN LISTS files)
  if(relative MATCHES "(^|/)__pycache__/" OR relative MATCHES "^(test|idlelib|tkinter|turtledemo|site-packages)/")
    continue()
  endif()
  get_filename_component(parent "${DESTINATION}/${relative}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  file(CREATE_LINK "${SOURCE}/${relative}" "${DESTINATION}/${relative}" COPY_ON_ERROR)
endforeach()
file(MAKE_DIRECTORY "${DESTINATION}/certifi")
file(COPY_FILE "${CERTIFICATES}" "${DESTINATION}/certifi/cacert.pem")
# Timestamp bytecode, as the interpreter's own install has it: valid for the staged files as they
# are now, whether they are links or copies. lib2to3's test data is Python 2 on purpose. Python 2
# keeps its bytecode beside each source, so the install's own files came with the links; compiling
# again would write through those links into the interpreter's tree.
if(GENERATION EQUAL 2)
  file(TOUCH "${STAMP}")
  return()
endif()
execute_process(
  COMMAND "${PYTHON}" -I -m compileall -qq -j 0 -x "/lib2to3/tests/" "${DESTINATION}"
  RESULT_VARIABLE compiled)
if(NOT compiled EQUAL 0)
  message(FATAL_ERROR "compileall of the staged Python home ${DESTINATION} failed (${compiled})")
endif()
file(TOUCH "${STAMP}")
