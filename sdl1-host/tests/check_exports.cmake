# Checks libov_vn_sdl1's dynamic symbols: every export carries the version OVRENPY_SDL1_V1, no
# plain SDL_ name is exported (SDL 2 shares the process), and every function of the renamed
# public headers is exported under its OVRenPySDL1_ name.
# -DLIBRARY=<path> -DRENAME_HEADER=<ov_sdl1_rename.h> -DOBJDUMP=<objdump>
execute_process(COMMAND ${OBJDUMP} -T ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${dump}")
set(exported "")
set(failures "")
foreach(line IN LISTS lines)
  # Defined symbols only: "<addr> g DF .text <size> <version> <name>"
  if(line MATCHES "^[0-9a-f]+ [ gw]+ +[DF ]+ +\\.[a-z.]+[ \t]+[0-9a-f]+[ \t]+(\\(?[A-Za-z0-9_.]+\\)?)[ \t]+([A-Za-z0-9_]+)$")
    set(version "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    if(name STREQUAL "OVRENPY_SDL1_V1")
      continue()
    endif()
    list(APPEND exported ${name})
    if(NOT version STREQUAL "OVRENPY_SDL1_V1")
      list(APPEND failures "${name} has version ${version}")
    endif()
    if(name MATCHES "^SDL_")
      list(APPEND failures "plain SDL name exported: ${name}")
    endif()
  endif()
endforeach()
file(STRINGS ${RENAME_HEADER} defines REGEX "^#define SDL_")
list(LENGTH defines renamed_count)
foreach(d IN LISTS defines)
  string(REGEX REPLACE "^#define (SDL_[A-Za-z0-9_]+) (OVRenPySDL1_SDL_[A-Za-z0-9_]+)$" "\\2" target "${d}")
  list(FIND exported ${target} found)
  if(found EQUAL -1)
    list(APPEND failures "public function not exported: ${target}")
  endif()
endforeach()
# Every entry point of the layer's own, by the names its callers look up.
set(required
  OVRenPySDL1ExactDriverDescriptor OVRenPySDL1_SDL_WasInit OVRenPySDL1_SDL_QuitSubSystem OVRenPySDL1_SDL_AudioQuit
  OVRenPySDL1HostOpenAudio OVRenPySDL1HostAcquireAudioBuffer OVRenPySDL1HostSubmitAudioBuffer
  OVRenPySDL1HostWaitForAudioDrain OVRenPySDL1HostCloseAudio OVRenPySDL1HostHasAudio OVAndroidSDL1SetAudioActive
  OVAndroidSDL1SetVolume OVAndroidSDL1BindCallbacks OVRenPySDL1HostEnqueueInput OVRenPySDL1HostEnqueueExtendedInput
  OVRenPySDL1HostEnqueueText OVRenPySDL1HostRequestStop OVRenPySDL1HostDequeueEvent OVRenPySDL1HostServiceUIKit
  OVRenPySDL1HostReportFrameViewport OVRenPySDL1HostUpdateControllerCursor OVRenPySDL1HostBeginTextInput
  OVRenPySDL1HostEndTextInput OVRenPySDL1HostTextInputIsActive OVRenPySDL1HostBeginMainLoop
  OVRenPySDL1HostEndMainLoop OVAndroidSDL1SetKeepAudioInBackground OVRenPySDL1HostConfigureAudioPolicy
  OVRenPySDL1HostForwardLifecycle OVAndroidSDL1WakeVideo OVAndroidSDL1SetPaused OVAndroidSDL1SetWindow
  OVRenPySDL1HostSetView OVRenPySDL1HostClearView OVRenPySDL1HostUpdateGeometry OVRenPySDL1HostCopyGeometry
  OVRenPySDL1HostCreateGL OVRenPySDL1HostDestroyGL OVRenPySDL1HostMakeGLCurrent OVRenPySDL1HostSwapGLBuffers
  OVRenPySDL1HostResolveGLSymbol OVRenPySDL1HostHasGL)
foreach(required IN LISTS required)
  list(FIND exported ${required} found)
  if(found EQUAL -1)
    list(APPEND failures "missing export ${required}")
  endif()
endforeach()
list(LENGTH exported exported_count)
if(renamed_count LESS 150)
  list(APPEND failures "only ${renamed_count} renamed functions found")
endif()
if(failures)
  string(REPLACE ";" "\n  " text "${failures}")
  message(FATAL_ERROR "libov_vn_sdl1 exports:\n  ${text}")
endif()
message(STATUS "${exported_count} exports, all under OVRENPY_SDL1_V1; ${renamed_count} renamed core functions")
