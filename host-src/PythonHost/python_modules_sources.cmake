# The sources of the built-in modules "_ov_renpy_native_control" and "_ov_renpy_platform", built
# into each substrate (and into their tests) against its own interpreter.
set(OV_PYTHON_MODULE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/control_module.c
  ${CMAKE_CURRENT_LIST_DIR}/control_publish.c
  ${CMAKE_CURRENT_LIST_DIR}/managed_video_path.c
  ${CMAKE_CURRENT_LIST_DIR}/media_audio_reset.c
  ${CMAKE_CURRENT_LIST_DIR}/platform_module.c
  ${CMAKE_CURRENT_LIST_DIR}/platform_requests.c
  ${CMAKE_CURRENT_LIST_DIR}/platform_services.c
  ${CMAKE_CURRENT_LIST_DIR}/platform_session_context.c
  ${CMAKE_CURRENT_LIST_DIR}/platform_speech_type.c
  ${CMAKE_CURRENT_LIST_DIR}/platform_url.c
  ${CMAKE_CURRENT_LIST_DIR}/platform_video.c)
# The text shaper's own sources (part of the control module).
set(OV_TEXT_SHAPER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/text_bidi.c
  ${CMAKE_CURRENT_LIST_DIR}/text_coverage.c
  ${CMAKE_CURRENT_LIST_DIR}/text_glyph.c
  ${CMAKE_CURRENT_LIST_DIR}/text_premultiply.c
  ${CMAKE_CURRENT_LIST_DIR}/text_shape.c
  ${CMAKE_CURRENT_LIST_DIR}/text_shape_state.c)
list(APPEND OV_PYTHON_MODULE_SOURCES ${OV_TEXT_SHAPER_SOURCES})
# What those sources link beyond the interpreter: the text shaper's FreeType, HarfBuzz and FriBidi.
set(OV_PYTHON_MODULE_LIBS PkgConfig::FREETYPE PkgConfig::HARFBUZZ PkgConfig::FRIBIDI)
