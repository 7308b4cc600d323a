/* Host text as SDL_TEXTINPUT events, split so that no event cuts a character. */
#include <string.h>

#include "sdl2_backend_state.h"

#define CHUNK_MAX (SDL_TEXTINPUTEVENT_TEXT_SIZE - 1)

static bool continuation_byte(unsigned char c) { return (c & 0xC0u) == 0x80u; }

/* The longest prefix of at most CHUNK_MAX bytes that ends where a character starts. */
static size_t chunk_length(const char *text) {
  for (size_t n = CHUNK_MAX; n > 0; --n)
    if (!continuation_byte((unsigned char)text[n])) return n;
  return CHUNK_MAX;
}

static bool push_chunk(const char *text, size_t length) {
  SDL_Event event = sdl2_new_event(SDL_TEXTINPUT);
  event.text.windowID = sdl2_window_id(sdl2_keyboard_focus());
  memcpy(event.text.text, text, length);
  event.text.text[length] = '\0';
  return SDL_PushEvent(&event) == 1;
}

bool sdl2_push_text(const char *text) {
  size_t remaining = strlen(text);
  if (remaining == 0 || !sdl2_events_ready()) return false;
  bool any = false;
  while (remaining > 0) {
    size_t n = remaining > CHUNK_MAX ? chunk_length(text) : remaining;
    any |= push_chunk(text, n);
    text += n;
    remaining -= n;
  }
  return any;
}
