# cmake -DSOURCE=<stdlib> -DDESTINATION=<dir> -DCERTIFICATES=<pem> -DSTAMP=<file> -P OvStagePythonHome.cmake
# Mirrors the standard library into DESTINATION with hard links (copies across file systems),
# leaving out the interpreter's own tests, caches and installed packages.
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
file(TOUCH "${STAMP}")
