# The main job as a person runs it: PlayGame through the production bridge, the substrate of ABI
# (cp312 unless given) and the stand-in engine of its generation in ENGINE, with the report it
# prints and the engine's own log checked.
# -D: JAVA, CLASS_PATH, BRIDGE, ACTIVITY, GAME, ENGINE, PYTHON_HOME, ADAPTERS, SESSION_DIR, ABI, and CASE:
#   tap      (default) the sample game headless: the forwarded tap, not the timeout, ends its wait;
#            the report names states, start-up steps and interaction flags and ends with a summary
#   cp27     the same on the cp27 substrate (ABI cp27) and the stand-in 7.x engine
#   window   the same in a real X window: Xvfb through XVFB_RUN, SDL's x11 driver
#   quiet    --quiet prints the summary line only
#   failing  a game that reports an error: exit code 1 and the error text in the summary
#   timeout  a game that waits longer than --timeout for a tap it never gets (the key sent has no
#            scancode, and its refusal is reported): exit code 3, the session asked to stop
if(NOT CASE)
  set(CASE tap)
endif()
if(NOT ABI)
  set(ABI cp312)
endif()
file(REMOVE_RECURSE ${SESSION_DIR})
set(game ${GAME})
set(extra)
set(video SDL_VIDEODRIVER=offscreen)
set(wrapper)
set(expected_status 0)
if(CASE STREQUAL "window")
  if(NOT XVFB_RUN)
    message(FATAL_ERROR "xvfb-run is missing: scripts/install-deps.sh installs it")
  endif()
  set(video SDL_VIDEODRIVER=x11)
  # -a picks a free display; the screen is larger than the window so that it lies wholly on it.
  set(wrapper ${XVFB_RUN} -a -s "-screen 0 1600x900x24")
elseif(CASE STREQUAL "quiet")
  set(extra --quiet)
elseif(CASE STREQUAL "failing")
  set(game ${SESSION_DIR}/failing-game)
  file(WRITE ${game}/game/ovscript.json
       [[{"steps": [{"do": "startup"}, {"do": "report", "message": "the dragon ate the save", "code": 1}]}]])
  set(expected_status 1)
elseif(CASE STREQUAL "timeout")
  set(game ${SESSION_DIR}/waiting-game)
  file(WRITE ${game}/game/ovscript.json [[{"steps": [{"do": "startup"}, {"do": "wait_tap", "timeout": 60}]}]])
  # Long enough for a loaded machine to reach the first frame, where the key is sent and refused.
  set(extra --timeout 8 --input key:0)
  set(expected_status 3)
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env SDL_AUDIODRIVER=dummy ${video}
          ${wrapper} ${JAVA} -Xcheck:jni -cp ${CLASS_PATH} com.nurv.orvale.tools.PlayGame --bridge ${BRIDGE} --activity-lib ${ACTIVITY}
          --game ${game} --engine ${ENGINE} --python-home ${PYTHON_HOME} --adapters ${ADAPTERS} --abi ${ABI}
          --session-dir ${SESSION_DIR} ${extra}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  TIMEOUT 120)
message("${output}")
set(logs ${SESSION_DIR}/container/logs)
set(engine_log "")
if(EXISTS ${logs}/log.txt)
  file(READ ${logs}/log.txt engine_log)
endif()
if(NOT status EQUAL expected_status)
  message(FATAL_ERROR "PlayGame ended with ${status}, not ${expected_status}\n${errors}\nengine log:\n${engine_log}")
endif()
# -Xcheck:jni warns on the process's standard error, which prepare sends to native-process.log.
set(process_log "")
if(EXISTS ${logs}/native-process.log)
  file(READ ${logs}/native-process.log process_log)
endif()
if("${errors}${process_log}" MATCHES "(WARNING|FATAL ERROR) in native method[^\n]*")
  message(FATAL_ERROR "JNI misuse: ${CMAKE_MATCH_0}\n${errors}\n${process_log}")
endif()

function(expect_line pattern)
  if(NOT output MATCHES "(^|\n)${pattern}(\n|$)")
    message(FATAL_ERROR "PlayGame printed no line matching \"${pattern}\"\nengine log:\n${engine_log}")
  endif()
endfunction()

string(REPLACE "." "\\." logs_pattern "${logs}")
if(CASE STREQUAL "timeout")
  expect_line("log: input refused: send_input answered 1 \\(invalid argument or record\\); later refusals with 1 are not logged")
  expect_line("timeout: asking the session to stop")
  expect_line("outcome: timed out in state [a-z]+; frames presented: [0-9]+; logs: ${logs_pattern}")
  file(REMOVE_RECURSE ${SESSION_DIR})
  return()
elseif(CASE STREQUAL "failing")
  expect_line("state: failed \\(reason [1-7]: [a-z ,']+\\)")
  expect_line("outcome: failed \\(reason [1-7]: [a-z ,']+\\); error: [^\n]+; frames presented: [0-9]+; logs: ${logs_pattern}")
  expect_line("error text:")
  expect_line("  RuntimeError: the dragon ate the save")
  file(REMOVE_RECURSE ${SESSION_DIR})
  return()
endif()

expect_line("outcome: finished \\(reason 0\\); frames presented: [1-9][0-9]*; logs: ${logs_pattern}")
if(CASE STREQUAL "quiet")
  string(STRIP "${output}" lines)
  if(lines MATCHES "\n")
    message(FATAL_ERROR "--quiet printed more than the summary line")
  endif()
else()
  expect_line("state: running")
  expect_line("state: finished")
  expect_line("startup: step 13 of 13 done, first frame")
  expect_line("interaction: flag-1 main-menu main-menu-frame")
  expect_line("progress: 3 of 3 seen")
endif()

# The game's own word on what ended its wait: the tap, answered, and not the timeout.
if(NOT engine_log MATCHES "\nevent: mousebuttonup button=1 x=320 y=180\nwait: tap \\(mousebuttonup\\)\nsample game: tapped")
  message(FATAL_ERROR "the forwarded tap did not end the game's wait; engine log:\n${engine_log}")
endif()
if(CASE STREQUAL "window" AND NOT engine_log MATCHES "display: package=[^ ]+ driver=x11 ")
  message(FATAL_ERROR "the game did not run in an X window; engine log:\n${engine_log}")
endif()
file(REMOVE_RECURSE ${SESSION_DIR})
