# The main job's run on the sample game: PlayGame through the production bridge, the cp312
# substrate and the stand-in engine must end by itself with exit code 0 and the finished outcome.
# -D: JAVA, CLASS_PATH, BRIDGE, ACTIVITY, GAME, ENGINE, PYTHON_HOME, ADAPTERS, SESSION_DIR.
file(REMOVE_RECURSE ${SESSION_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen
          ${JAVA} -cp ${CLASS_PATH} com.nurv.orvale.tools.PlayGame --bridge ${BRIDGE} --activity-lib ${ACTIVITY}
          --game ${GAME} --engine ${ENGINE} --python-home ${PYTHON_HOME} --adapters ${ADAPTERS} --abi cp312
          --session-dir ${SESSION_DIR}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  TIMEOUT 120)
message("${output}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "PlayGame ended with ${status}\n${errors}")
endif()
if(NOT output MATCHES "\noutcome: finished")
  message(FATAL_ERROR "PlayGame printed no finished outcome")
endif()
file(REMOVE_RECURSE ${SESSION_DIR})
