/* The video driver's event pump: turns host event records into SDL 1.2 events on the engine
 * thread, whenever the core pumps events. */
#include <math.h>

#include "video_driver.h"

#include "SDL_active.h"
#include "SDL_mouse.h"
#include "events/SDL_events_c.h"
#include "events/SDL_sysevents.h"

#include "ov_renpy/runtime_codes.h"
#include "ov_renpy/sdl1_host.h"

#undef _THIS
/* Drains the host queue each time the core pumps, and sends every record to a handler for its
   type, which posts core events. Touch and the controller's mouse events drive the same pointer,
   so they share state: touch_down and held_buttons keep one source from releasing a left button
   the other still holds, and controller_cursor_on says which source last moved the pointer.
   Fractions of motion and wheel travel are carried between events in the private data. Handlers
   read the mouse position from the core, so the order of records matters. */
#define _THIS SDL_VideoDevice *this

#define priv (this->hidden)

/* Mouse focus, input focus and active. */
#define APP_STATE_ALL (SDL_APPMOUSEFOCUS | SDL_APPINPUTFOCUS | SDL_APPACTIVE)
/* One wheel event gives at most this many clicks (and the pump refuses larger values). */
#define WHEEL_LIMIT 100.0f

static void Key(Uint8 state, int scancode, int sym, Uint16 unicode) {
  SDL_keysym keysym;
  SDL_memset(&keysym, 0, sizeof keysym);
  keysym.scancode = (Uint8)scancode;
  keysym.sym = (SDLKey)sym;
  keysym.mod = KMOD_NONE;
  keysym.unicode = unicode;
  SDL_PrivateKeyboard(state, &keysym);
}

static void PointerEvent(_THIS, const OVRenPyInputEventV1 *e) {
  Sint16 x, y;
  /* Touch puts the pointer somewhere new, so fractions left over from relative motion no longer
     apply. */
  priv->relative_remainder_x = priv->relative_remainder_y = 0.0f;
  priv->relative_valid = 0;
  AndroidSDL1_HideControllerCursor(this);
  /* Scaling by the size minus one keeps 1.0 on the last pixel. At a width of 1280, 0.5 gives
     639.5, cut to 639, and 1.0 gives 1279. */
  x = (Sint16)(int)((float)(priv->mode_width - 1) * e->x);
  y = (Sint16)(int)((float)(priv->mode_height - 1) * e->y);
  /* Posted before any button change, so the core's pointer is already in place when a press
     arrives. */
  SDL_PrivateMouseMotion(0, 0, x, y);
  if (e->type == OV_RENPY_INPUT_POINTER_MOVE) return;
  priv->touch_down = e->type == OV_RENPY_INPUT_POINTER_DOWN;
  /* Lifting the finger while bit 0 of held_buttons is set sends a press instead of a release,
     because the mouse button still holds left. A cancelled touch takes the same path as a lifted
     one. */
  SDL_PrivateMouseButton(
      (e->type == OV_RENPY_INPUT_POINTER_DOWN || (priv->held_buttons & 1)) ? SDL_PRESSED : SDL_RELEASED,
      SDL_BUTTON_LEFT, x, y);
}

static void InputEvent(_THIS, const OVRenPyInputEventV1 *e) {
  switch (e->type) {
    case OV_RENPY_INPUT_POINTER_DOWN:
    case OV_RENPY_INPUT_POINTER_MOVE:
    case OV_RENPY_INPUT_POINTER_UP:
    case OV_RENPY_INPUT_POINTER_CANCEL:
      PointerEvent(this, e);
      break;
    case OV_RENPY_INPUT_KEY_DOWN:
    case OV_RENPY_INPUT_KEY_UP:
      /* The scancode keeps only the low byte, but the symbol lookup gets the whole code, so a code
         of 260 is not mistaken for usage 4. */
      Key(e->type == OV_RENPY_INPUT_KEY_DOWN ? SDL_PRESSED : SDL_RELEASED, e->code & 0xFF,
          AndroidSDL1_KeySymForUsage(e->code), 0);
      break;
    default:
      break;
  }
}

static void TextEvent(Uint32 code_point) {
  Uint16 units[2];
  int count = 1, i;
  if (code_point <= 0xFFFF) {
    units[0] = (Uint16)code_point;
  } else {
    /* Code points above 0xFFFF don't fit the 16-bit field and go out as a surrogate pair. For
       0x1F600 the units are 0xD83D and 0xDE00. The low half needs no subtraction, since 0x10000
       has no bits among the lowest ten. */
    units[0] = (Uint16)(0xD800 + ((code_point - 0x10000) >> 10));
    units[1] = (Uint16)(0xDC00 + (code_point & 0x3FF));
    count = 2;
  }
  for (i = 0; i < count; ++i) {
    /* Each unit gets its own press and release with no key symbol, so text leaves no key held
       down. */
    Key(SDL_PRESSED, 0, SDLK_UNKNOWN, units[i]);
    Key(SDL_RELEASED, 0, SDLK_UNKNOWN, units[i]);
  }
}

static void LifecycleEvent(_THIS, Uint32 type) {
  HostGeometry geometry;
  switch (type) {
    case OV_RENPY_LIFECYCLE_STOP:
    case OV_RENPY_LIFECYCLE_PAUSE:
      AndroidSDL1_HideControllerCursor(this);
      SDL_PrivateAppActive(0, APP_STATE_ALL);
      break;
    case OV_RENPY_LIFECYCLE_RESUME:
    case OV_RENPY_LIFECYCLE_START:
      SDL_PrivateAppActive(1, APP_STATE_ALL);
      SDL_PrivateExpose();
      break;
    case OV_RENPY_LIFECYCLE_LOW_MEMORY:
      SDL_PrivateExpose();
      break;
    case OV_RENPY_LIFECYCLE_TERMINATE:
      SDL_PrivateQuit();
      break;
    case OV_RENPY_LIFECYCLE_SURFACE_CHANGED:
      SDL_memset(&geometry, 0, sizeof geometry);
      geometry.size = OV_SDL1_HOST_GEOMETRY_SIZE;
      /* On failure the stored size stays as it was and no resize is posted. On success the mode
         size still doesn't change here: pointer scaling follows only when the game sets a mode
         again. */
      if (OVRenPySDL1HostCopyGeometry(&geometry) == OV_SDL1_OK && geometry.pixel_width > 0 &&
          geometry.pixel_height > 0) {
        this->info.current_w = geometry.pixel_width;
        this->info.current_h = geometry.pixel_height;
        SDL_PrivateResize(geometry.pixel_width, geometry.pixel_height);
        SDL_PrivateExpose();
      } else {
        SDL_SetError("SDL 1 iOS host geometry is unavailable");
      }
      break;
    default:
      break;
  }
}

static float ClampF(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

/* Answers 0 when the event is dropped without a cursor report. */
static int RelativeMotion(_THIS, const OVRenPyExtendedInputEventV1 *e, int mx, int my) {
  float carry_x = 0.0f, carry_y = 0.0f, wanted_x, wanted_y, step_x, step_y, target_x, target_y;
  const float max_x = (float)(priv->mode_width - 1), max_y = (float)(priv->mode_height - 1);
  /* No mode has been set yet, so there is no size to scale by. */
  if (priv->mode_width <= 0 || priv->mode_height <= 0) return 0;
  /* Drops the motion but answers 1, so the cursor is still reported. */
  if (!isfinite(e->x) || !isfinite(e->y)) return 1;
  /* The carried fraction counts only if the mouse is still where the last relative step left it. A
     warp or touch in between makes it stale. */
  if (priv->relative_valid && mx == priv->last_relative_x && my == priv->last_relative_y) {
    carry_x = priv->relative_remainder_x;
    carry_y = priv->relative_remainder_y;
  }
  wanted_x = e->x * (float)priv->mode_width + carry_x;
  wanted_y = e->y * (float)priv->mode_height + carry_y;
  /* Small motions add up through the remainder. At a width of 1280, an x of 0.001 wants 1.28
     pixels: it moves 1 and keeps 0.28. The next one wants 1.56, moves 2 and keeps -0.44. */
  step_x = rintf(wanted_x); /* ties to even in the default rounding mode */
  step_y = rintf(wanted_y);
  /* Clamped as floats, so a huge step never overflows an integer conversion. */
  target_x = ClampF((float)mx + step_x, 0.0f, max_x);
  target_y = ClampF((float)my + step_y, 0.0f, max_y);
  /* A step cut short by an edge drops its fraction, so pushing against the edge stores nothing up. */
  priv->relative_remainder_x = target_x == (float)mx + step_x ? wanted_x - step_x : 0.0f;
  priv->relative_remainder_y = target_y == (float)my + step_y ? wanted_y - step_y : 0.0f;
  priv->last_relative_x = (int)target_x;
  priv->last_relative_y = (int)target_y;
  priv->relative_valid = 1;
  priv->controller_cursor_on = 1;
  SDL_PrivateMouseMotion(0, 0, (Sint16)priv->last_relative_x, (Sint16)priv->last_relative_y);
  return 1;
}

static void MouseButton(_THIS, const OVRenPyExtendedInputEventV1 *e, int mx, int my) {
  const int button = e->control & 0xFF;
  const int down = e->value != 0.0f; /* NaN counts as down */
  if (button < 1 || button > 3) return;
  if (down) {
    priv->held_buttons |= (Uint8)(1u << (button - 1));
    SDL_PrivateMouseButton(SDL_PRESSED, (Uint8)button, (Sint16)mx, (Sint16)my);
  } else {
    priv->held_buttons &= (Uint8) ~(1u << (button - 1));
    /* The counterpart of the rule for touch: while a finger is down, letting go of the left mouse
       button does not release it. */
    SDL_PrivateMouseButton((button == 1 && priv->touch_down) ? SDL_PRESSED : SDL_RELEASED, (Uint8)button,
                           (Sint16)mx, (Sint16)my);
  }
}

static void Wheel(_THIS, const OVRenPyExtendedInputEventV1 *e, int mx, int my) {
  float total, steps;
  int clicks, i;
  Uint8 button;
  if (!isfinite(e->y) || fabsf(e->y) > WHEEL_LIMIT) return;
  total = e->y + priv->wheel_remainder;
  /* Truncation works towards zero, so both directions behave alike. Two events of 0.6 give no
     click and then one, with about 0.2 kept. A refused event leaves the remainder untouched. */
  steps = truncf(total);
  priv->wheel_remainder = total - steps;
  clicks = (int)fabsf(steps);
  button = steps > 0.0f ? SDL_BUTTON_WHEELUP : SDL_BUTTON_WHEELDOWN;
  for (i = 0; i < clicks; ++i) {
    SDL_PrivateMouseButton(SDL_PRESSED, button, (Sint16)mx, (Sint16)my);
    SDL_PrivateMouseButton(SDL_RELEASED, button, (Sint16)mx, (Sint16)my);
  }
}

static void ReleaseAll(_THIS, int mx, int my) {
  /* A finger still on the screen keeps the left button down, and its own release will end the
     press. Touch never holds middle or right, so those are released whenever their bits are set. */
  if ((priv->held_buttons & 1) && !priv->touch_down) {
    SDL_PrivateMouseButton(SDL_RELEASED, SDL_BUTTON_LEFT, (Sint16)mx, (Sint16)my);
  }
  if (priv->held_buttons & 2) SDL_PrivateMouseButton(SDL_RELEASED, SDL_BUTTON_MIDDLE, (Sint16)mx, (Sint16)my);
  if (priv->held_buttons & 4) SDL_PrivateMouseButton(SDL_RELEASED, SDL_BUTTON_RIGHT, (Sint16)mx, (Sint16)my);
  priv->held_buttons = 0;
  priv->wheel_remainder = 0.0f;
  priv->relative_remainder_x = priv->relative_remainder_y = 0.0f;
  priv->relative_valid = 0;
  /* The report that follows in ExtendedEvent then hides the cursor. */
  priv->controller_cursor_on = 0;
}

static void ExtendedEvent(_THIS, const OVRenPyExtendedInputEventV1 *e) {
  int mx = 0, my = 0;
  /* Read anew for each record, so motion posted earlier in the same pump is included. */
  SDL_GetMouseState(&mx, &my);
  switch (e->type) {
    case OV_RENPY_EXT_RELATIVE_MOTION:
      if (!RelativeMotion(this, e, mx, my)) return;
      break;
    case OV_RENPY_EXT_MOUSE_BUTTON:
      MouseButton(this, e, mx, my);
      break;
    case OV_RENPY_EXT_WHEEL:
      Wheel(this, e, mx, my);
      break;
    case OV_RENPY_EXT_RESET_INPUT:
      ReleaseAll(this, mx, my);
      break;
    default:
      break;
  }
  AndroidSDL1_ReportCursor(this);
}

void AndroidSDL1_PumpEvents(_THIS) {
  HostEvent record;
  /* Runs before the queue is drained, so records those tasks add are handled in this same pump. */
  OVRenPySDL1HostServiceUIKit(); /* the bridge runs its queued engine tasks here */
  for (;;) {
    SDL_memset(&record, 0, sizeof record);
    record.size = OV_SDL1_HOST_EVENT_SIZE;
    if (OVRenPySDL1HostDequeueEvent(&record) <= 0) break;
    switch (record.type) {
      case OV_SDL1_EVENT_INPUT:
        InputEvent(this, &record.input);
        break;
      case OV_SDL1_EVENT_TEXT:
        TextEvent(record.code_point);
        break;
      case OV_SDL1_EVENT_LIFECYCLE:
        LifecycleEvent(this, record.lifecycle_type);
        break;
      case OV_SDL1_EVENT_QUIT:
        SDL_PrivateQuit();
        break;
      case OV_SDL1_EVENT_EXTENDED:
        ExtendedEvent(this, &record.extended);
        break;
      default:
        break;
    }
  }
  /* Runs even when the queue was empty, so the host also learns of cursor changes the game made
     between pumps. */
  AndroidSDL1_ReportCursor(this);
}
