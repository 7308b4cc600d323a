# ov_add_fuzzer(<name> SOURCES ... [LIBS ...] [INCLUDES ...] [SEEDS <dir>] [ENV ...] [FLAGS ...]): a
# libFuzzer target over one reader of outside bytes, with its seed corpus in SEEDS (tiny files, one
# input each). FLAGS are further libFuzzer flags for scripts/fuzz.sh (the replay main takes none).
#
# With OV_FUZZ (clang only) the target links libFuzzer and joins the `fuzzers` target, which
# scripts/fuzz.sh builds and runs for a bounded time. Without it the same entry point is linked
# with a replay main and every seed runs through it as a ctest entry, so the targets keep
# compiling and the seeds pass through the plain and the sanitizer builds as well.
option(OV_FUZZ "Build the libFuzzer targets (needs clang; pair with OV_SANITIZE=address,undefined)" OFF)
if(OV_FUZZ)
  if(NOT CMAKE_C_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "OV_FUZZ needs clang as the C and C++ compiler")
  endif()
  # Coverage for every library a fuzzer reaches; only the fuzzers link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_custom_target(fuzzers)
endif()

file(WRITE ${CMAKE_BINARY_DIR}/fuzz/targets.txt "")

function(ov_add_fuzzer name)
  cmake_parse_arguments(F "" "SEEDS" "SOURCES;LIBS;INCLUDES;ENV;FLAGS" ${ARGN})
  if(OV_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzzers ${name})
  elseif(BUILD_TESTING)
    add_executable(${name} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/platform/fuzzing/replay_main.c)
  else()
    return()
  endif()
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/platform/fuzzing ${F_INCLUDES})
  set_target_properties(${name} PROPERTIES BUILD_RPATH "${OV_OUTPUT_DIR}"
                                           RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  if(F_SEEDS)
    get_filename_component(seeds "${F_SEEDS}" ABSOLUTE)
    # Read by scripts/fuzz.sh: where each fuzzer's seeds, environment and own flags are.
    file(APPEND ${CMAKE_BINARY_DIR}/fuzz/targets.txt "${name}|${seeds}|${F_ENV}|${F_FLAGS}\n")
    if(NOT OV_FUZZ)
      add_test(NAME ${name}.Seeds COMMAND ${CMAKE_COMMAND} -E env ${F_ENV} $<TARGET_FILE:${name}> ${seeds})
      set_tests_properties(${name}.Seeds PROPERTIES TIMEOUT 120 LABELS fuzz-seeds)
    endif()
  endif()
endfunction()
