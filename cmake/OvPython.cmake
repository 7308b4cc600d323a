# CPython builds come from pyenv (built with --enable-shared). Each one is found under
# `pyenv root`/versions and can be overridden with its cache variable.
execute_process(COMMAND pyenv root OUTPUT_VARIABLE _ov_pyenv_root
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _ov_pyenv_rc)
if(NOT _ov_pyenv_rc EQUAL 0 OR NOT _ov_pyenv_root)
  if(DEFINED ENV{PYENV_ROOT})
    set(_ov_pyenv_root $ENV{PYENV_ROOT})
  else()
    set(_ov_pyenv_root $ENV{HOME}/.pyenv)
  endif()
endif()

# ov_find_pyenv_python(<tag> <major.minor>): defines OV_PYTHON<tag>_ROOT (cache), the imported
# target ov::python<tag>, and OV_PYTHON<tag>_{VERSION,LIBRARY,STDLIB,EXECUTABLE} and _LINE (<major.minor>).
function(ov_find_pyenv_python tag mm)
  set(var OV_PYTHON${tag}_ROOT)
  if(NOT ${var})
    file(GLOB _candidates LIST_DIRECTORIES true "${_ov_pyenv_root}/versions/${mm}.*")
    list(SORT _candidates COMPARE NATURAL ORDER DESCENDING)
    foreach(c IN LISTS _candidates)
      if(EXISTS "${c}/lib/libpython${mm}.so.1.0" AND EXISTS "${c}/include/python${mm}/Python.h")
        set(${var} "${c}" CACHE PATH "CPython ${mm} installation (pyenv, --enable-shared)")
        break()
      endif()
    endforeach()
  endif()
  set(root "${${var}}")
  if(NOT root OR NOT EXISTS "${root}/lib/libpython${mm}.so.1.0" OR NOT EXISTS "${root}/include/python${mm}/Python.h")
    message(FATAL_ERROR "CPython ${mm} with a shared libpython${mm}.so.1.0 and headers was not found under "
                        "'${_ov_pyenv_root}/versions'. Install it with 'pyenv install' (built with "
                        "--enable-shared) or set ${var}.")
  endif()
  execute_process(COMMAND "${root}/bin/python${mm}" -c "import platform; print(platform.python_version())"
                  OUTPUT_VARIABLE ver OUTPUT_STRIP_TRAILING_WHITESPACE)
  add_library(ov::python${tag} SHARED IMPORTED GLOBAL)
  set_target_properties(ov::python${tag} PROPERTIES
    IMPORTED_LOCATION "${root}/lib/libpython${mm}.so.1.0"
    INTERFACE_INCLUDE_DIRECTORIES "${root}/include/python${mm}")
  set(OV_PYTHON${tag}_VERSION "${ver}" PARENT_SCOPE)
  set(OV_PYTHON${tag}_LIBRARY "${root}/lib/libpython${mm}.so.1.0" PARENT_SCOPE)
  set(OV_PYTHON${tag}_STDLIB "${root}/lib/python${mm}" PARENT_SCOPE)
  set(OV_PYTHON${tag}_EXECUTABLE "${root}/bin/python${mm}" PARENT_SCOPE)
  set(OV_PYTHON${tag}_LINE "${mm}" PARENT_SCOPE)
  message(STATUS "CPython ${mm}: ${root} (${ver})")
endfunction()

ov_find_pyenv_python(312 3.12)
ov_find_pyenv_python(39 3.9)
ov_find_pyenv_python(27 2.7)
