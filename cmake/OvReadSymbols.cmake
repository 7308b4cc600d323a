# ov_read_symbols(<nm> <file> <out var> [nm options ...]): the lines of `nm --format=posix` for a
# library or archive as a list ("name type value size", "archive[member]:" headers); a script that
# includes this stops when nm fails.
function(ov_read_symbols nm file out)
  execute_process(COMMAND ${nm} --format=posix ${ARGN} ${file} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm failed on ${file}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(${out} ${lines} PARENT_SCOPE)
endfunction()
