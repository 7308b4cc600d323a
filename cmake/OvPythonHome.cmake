# Staged Python homes in the build tree, one per substrate: a copy of the interpreter's
# standard library (hard links where the file system allows) under <home>/lib/pythonX.Y, with the
# certificate store the host expects at certifi/cacert.pem inside it, compiled to bytecode by the
# same interpreter so that a first session imports instead of compiling the standard library. A
# home whose standard library must lie inside the substrate root after realpath cannot be a link to
# the interpreter's own tree.
set(OV_CA_CERTIFICATES "/etc/ssl/certs/ca-certificates.crt" CACHE FILEPATH
    "PEM certificate bundle staged as certifi/cacert.pem in the Python homes")
set(OV_PYTHON_HOME_STAGE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/OvStagePythonHome.cmake)

# ov_stage_python_home(<tag> <X.Y>): target ov_python_home_<tag> and OV_PYTHON_HOME_<tag> (the home).
function(ov_stage_python_home tag line)
  set(home ${CMAKE_BINARY_DIR}/python-home/${tag})
  set(stamp ${CMAKE_BINARY_DIR}/python-home/${tag}.stamp)
  string(REPLACE "." "" digits ${line})
  string(REGEX MATCH "^[0-9]+" generation ${line})
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${OV_PYTHON${digits}_STDLIB} -DDESTINATION=${home}/lib/python${line}
            -DCERTIFICATES=${OV_CA_CERTIFICATES} -DPYTHON=${OV_PYTHON${digits}_EXECUTABLE}
            -DGENERATION=${generation} -DSTAMP=${stamp}
            -P ${OV_PYTHON_HOME_STAGE_SCRIPT}
    DEPENDS ${OV_PYTHON_HOME_STAGE_SCRIPT} ${OV_CA_CERTIFICATES}
    COMMENT "Staging the Python ${line} home"
    VERBATIM)
  add_custom_target(ov_python_home_${tag} ALL DEPENDS ${stamp})
  set(OV_PYTHON_HOME_${tag} ${home} PARENT_SCOPE)
endfunction()

ov_stage_python_home(cp312 3.12)
ov_stage_python_home(cp39 3.9)
ov_stage_python_home(cp27 2.7)
