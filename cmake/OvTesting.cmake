include(CTest)
include(GoogleTest)

# ov_add_gtest(<name> SOURCES ... [LIBS ...] [ENV ...] [TIMEOUT <s>]): a GoogleTest binary
# whose every test case is a ctest entry of its own, so each case runs in a fresh process (much
# state here is process-wide by design: one session, one substrate, one interpreter, one JVM).
# Each case carries its binary's name as a label, so a sanitizer run can pick binaries (ctest -L).
# (A JNI warning fails a case through the JVM harness, which sees every line the VM prints.)
function(ov_add_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main ${T_LIBS})
  set_target_properties(${name} PROPERTIES BUILD_RPATH "${OV_OUTPUT_DIR}")
  # gtest_discover_tests passes list-valued properties on split, so the environment travels as a
  # command wrapper instead: every NAME=VALUE of ENV reaches both discovery and each case.
  if(T_ENV)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${T_ENV}")
  endif()
  set(properties TIMEOUT ${T_TIMEOUT} LABELS ${name})
  # Listing a binary's cases loads its libraries; 5 s (the default) is short on a loaded machine,
  # and a listing that times out fails the whole run.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()
