/* The SDL 1.2 core's only video driver, "android": the screen is the host's surface at its pixel
 * size, GL is the host layer's EGL context, and events come from the host event queue. C, because
 * the core's driver headers use `this` as a name. */
#include "video_driver.h"

#include "SDL_mouse.h"
#include "events/SDL_events_c.h"
#include "events/SDL_sysevents.h"
#include "video/SDL_pixels_c.h"

#include "ov_renpy/sdl1_host.h"

#undef _THIS
/* Presents the host's full-size surface to the core as one OpenGL screen and translates the core's
   requests into host calls. The core creates the device, initialises it from the host geometry and
   then sets a mode, which creates the GL context and records the mode size. The event pump scales
   input by that size, so pointer positions depend on the last successful mode. Cursor calls draw
   nothing here: they report position and visibility to the host. Quitting destroys the context and
   clears the private data, and deleting the device frees it. */
#define _THIS SDL_VideoDevice *this

#define priv (this->hidden)

struct WMcursor {
  Uint32 placeholder; /* the layer draws no cursor image; the host draws the controller cursor */
};

static const char kGeometryUnavailable[] = "SDL 1 iOS host geometry is unavailable";

/* Succeeds only for a positive width and height, so callers can use the size without checking it
   again. The size field must be set after the clearing, which would wipe it. */
static int CopyHostGeometry(HostGeometry *out) {
  SDL_memset(out, 0, sizeof *out);
  out->size = OV_SDL1_HOST_GEOMETRY_SIZE;
  return OVRenPySDL1HostCopyGeometry(out) == OV_SDL1_OK && out->pixel_width > 0 && out->pixel_height > 0;
}

/* Asks only whether the host answers. A zero-sized geometry passes here and is refused later by
   VideoInit. */
static int AndroidVideo_Available(void) {
  HostGeometry geometry;
  SDL_memset(&geometry, 0, sizeof geometry);
  geometry.size = OV_SDL1_HOST_GEOMETRY_SIZE;
  return OVRenPySDL1HostCopyGeometry(&geometry) == OV_SDL1_OK;
}

/* The position is read back from the core, so a caller that moves the mouse must post the motion
   first. The mode size goes along because the position is in mode pixels. */
void AndroidSDL1_ReportCursorVisible(_THIS, int visible) {
  int x = 0, y = 0;
  SDL_GetMouseState(&x, &y);
  OVRenPySDL1HostUpdateControllerCursor(x, y, priv->mode_width, priv->mode_height, visible);
}

void AndroidSDL1_ReportCursor(_THIS) {
  AndroidSDL1_ReportCursorVisible(this, priv->controller_cursor_on && SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE);
}

/* Clearing the flag keeps later reports invisible until relative motion sets it again. Without
   that, the report at the end of each pump could bring the cursor back. */
void AndroidSDL1_HideControllerCursor(_THIS) {
  priv->controller_cursor_on = 0;
  OVRenPySDL1HostUpdateControllerCursor(0, 0, 0, 0, 0);
}

static int AndroidVideo_VideoInit(_THIS, SDL_PixelFormat *vformat) {
  HostGeometry geometry;
  if (!CopyHostGeometry(&geometry)) {
    SDL_SetError(kGeometryUnavailable);
    return -1;
  }
  this->info.current_w = geometry.pixel_width;
  this->info.current_h = geometry.pixel_height;
  vformat->BitsPerPixel = 32;
  vformat->BytesPerPixel = 4;
  this->info.hw_available = 1;
  this->info.wm_available = 0;
  this->info.video_mem = 0;
  return 0;
}

static SDL_Rect **AndroidVideo_ListModes(_THIS, SDL_PixelFormat *format, Uint32 flags) {
  (void)this;
  (void)format;
  (void)flags;
  /* The core reads this value as "any size is allowed", not as a pointer to a list. */
  return (SDL_Rect **)-1;
}

/* An unset or negative size becomes 8, while a configured 5 stays 5. Mode setting and the
   attribute query share this rule, so a query repeats what was requested, not what the context
   received. */
static int ColourBits(int configured) { return configured > 0 ? configured : 8; }

static SDL_Surface *AndroidVideo_SetVideoMode(_THIS, SDL_Surface *current, int width, int height, int bpp,
                                              Uint32 flags) {
  HostGeometry geometry;
  HostGLRequest request;
  /* SDL_OPENGLBLIT contains the SDL_OPENGL bit, so it needs a comparison with the whole mask. A
     plain non-zero test would refuse ordinary OpenGL modes too. */
  if (current == NULL || width <= 0 || height <= 0 || !(flags & SDL_OPENGL) ||
      (flags & SDL_OPENGLBLIT) == SDL_OPENGLBLIT) {
    SDL_SetError("SDL 1 iOS requires an OpenGL video mode");
    return NULL;
  }
  if (!CopyHostGeometry(&geometry)) {
    SDL_SetError(kGeometryUnavailable);
    return NULL;
  }
  this->info.current_w = geometry.pixel_width;
  this->info.current_h = geometry.pixel_height;
  /* The old context goes before the new one is requested, and the flag is cleared with it. If a
     later step fails, the flag then doesn't claim a context that is gone. */
  if (priv->gl_mode_set) {
    OVRenPySDL1HostDestroyGL();
    priv->gl_mode_set = 0;
  }
  SDL_memset(&request, 0, sizeof request);
  request.size = OV_SDL1_GL_REQUEST_SIZE;
  request.client_version = 2;
  request.red_bits = ColourBits(this->gl_config.red_size);
  request.green_bits = ColourBits(this->gl_config.green_size);
  request.blue_bits = ColourBits(this->gl_config.blue_size);
  request.alpha_bits = ColourBits(this->gl_config.alpha_size);
  request.depth_bits = this->gl_config.depth_size;
  request.stencil_bits = this->gl_config.stencil_size;
  request.double_buffer = 1;
  /* A negative interval means that the game chose none, and becomes 1. An explicit 0 is passed on
     unchanged. */
  request.swap_control = this->gl_config.swap_control < 0 ? 1 : this->gl_config.swap_control;
  if (OVRenPySDL1HostCreateGL(&request) != OV_SDL1_OK) {
    SDL_SetError("MetalANGLE EGL context creation failed");
    return NULL;
  }
  /* The context already exists at this point but gl_mode_set is still 0, so the failure path has
     to destroy it here. */
  if (SDL_ReallocFormat(current, bpp > 0 ? bpp : 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000) == NULL) {
    OVRenPySDL1HostDestroyGL();
    SDL_SetError("SDL 1 video format allocation failed");
    return NULL;
  }
  current->flags = SDL_HWSURFACE | SDL_OPENGL | SDL_FULLSCREEN;
  /* The requested size was only checked for being positive. The surface takes the host's size: a
     request for 800x600 on a 1280x720 surface yields 1280x720, which the game has to read back
     from the returned surface. */
  current->w = geometry.pixel_width;
  current->h = geometry.pixel_height;
  /* Frames are drawn through GL, so the screen surface has no pixel memory that the CPU could
     write. */
  current->pitch = 0;
  current->pixels = NULL;
  priv->mode_width = geometry.pixel_width;
  priv->mode_height = geometry.pixel_height;
  priv->gl_mode_set = 1;
  this->gl_config.driver_loaded = 1;
  /* Keeps the core's mouse clamping in line with the new size, the same one the event pump scales
     to. */
  SDL_SetMouseRange(geometry.pixel_width, geometry.pixel_height);
  return current;
}

static int AndroidVideo_SetColors(_THIS, int first, int count, SDL_Color *colors) {
  (void)this;
  (void)first;
  (void)count;
  (void)colors;
  return 0;
}

static void AndroidVideo_UpdateRects(_THIS, int count, SDL_Rect *rects) {
  (void)this;
  (void)count;
  (void)rects;
}

static void AndroidVideo_VideoQuit(_THIS) {
  AndroidSDL1_HideControllerCursor(this);
  /* Asking the host as well covers a context that exists while the flag is 0. */
  if (priv->gl_mode_set || OVRenPySDL1HostHasGL()) OVRenPySDL1HostDestroyGL();
  /* Also forgets held buttons, touch state and remainders, so a later initialisation starts with
     no input held. The block itself stays allocated until the device is deleted. */
  SDL_memset(priv, 0, sizeof *priv);
}

static int AndroidVideo_AllocHWSurface(_THIS, SDL_Surface *surface) {
  (void)this;
  (void)surface;
  /* A failure here makes the core fall back to a surface in ordinary memory. */
  return -1;
}

static int AndroidVideo_LockHWSurface(_THIS, SDL_Surface *surface) {
  (void)this;
  (void)surface;
  return 0;
}

static void AndroidVideo_UnlockHWSurface(_THIS, SDL_Surface *surface) {
  (void)this;
  (void)surface;
}

static void AndroidVideo_FreeHWSurface(_THIS, SDL_Surface *surface) {
  (void)this;
  (void)surface;
}

/* GL is linked in already, so a null or empty path succeeds at once, and naming a library is an
   error. */
static int AndroidVideo_GL_LoadLibrary(_THIS, const char *path) {
  if (path != NULL && path[0] != '\0') {
    SDL_SetError("SDL 1 iOS uses the directly linked MetalANGLE image");
    return -1;
  }
  this->gl_config.driver_loaded = 1;
  return 0;
}

static void *AndroidVideo_GL_GetProcAddress(_THIS, const char *name) {
  (void)this;
  return OVRenPySDL1HostResolveGLSymbol(name);
}

static int AndroidVideo_GL_GetAttribute(_THIS, SDL_GLattr attribute, int *value) {
  if (value == NULL) return -1;
  switch (attribute) {
    case SDL_GL_RED_SIZE: *value = ColourBits(this->gl_config.red_size); break;
    case SDL_GL_GREEN_SIZE: *value = ColourBits(this->gl_config.green_size); break;
    case SDL_GL_BLUE_SIZE: *value = ColourBits(this->gl_config.blue_size); break;
    case SDL_GL_ALPHA_SIZE: *value = ColourBits(this->gl_config.alpha_size); break;
    case SDL_GL_DOUBLEBUFFER: *value = 1; break;
    case SDL_GL_DEPTH_SIZE: *value = this->gl_config.depth_size; break;
    case SDL_GL_STENCIL_SIZE: *value = this->gl_config.stencil_size; break;
    case SDL_GL_SWAP_CONTROL: *value = this->gl_config.swap_control; break;
    default:
      SDL_SetError("Unsupported SDL 1 iOS GL attribute");
      return -1;
  }
  return 0;
}

static int AndroidVideo_GL_MakeCurrent(_THIS) {
  (void)this;
  return OVRenPySDL1HostMakeGLCurrent() != OV_SDL1_OK ? -1 : 0;
}

static void AndroidVideo_GL_SwapBuffers(_THIS) {
  (void)this;
  if (OVRenPySDL1HostSwapGLBuffers() != OV_SDL1_OK) SDL_SetError("MetalANGLE EGL buffer swap failed");
}

static WMcursor *AndroidVideo_CreateWMCursor(_THIS, Uint8 *data, Uint8 *mask, int w, int h, int hot_x, int hot_y) {
  (void)this;
  (void)data;
  (void)mask;
  (void)w;
  (void)h;
  (void)hot_x;
  (void)hot_y;
  /* The image and hot spot are ignored, but the core needs a non-null cursor to tell showing from
     hiding. */
  return (WMcursor *)SDL_calloc(1, sizeof(WMcursor));
}

static void AndroidVideo_FreeWMCursor(_THIS, WMcursor *cursor) {
  (void)this;
  SDL_free(cursor);
}

static int AndroidVideo_ShowWMCursor(_THIS, WMcursor *cursor) {
  /* The core passes a null cursor to hide it. Even a real one stays invisible unless the
     controller is driving the pointer. */
  AndroidSDL1_ReportCursorVisible(this, cursor != NULL && priv->controller_cursor_on);
  /* Tells the core that the driver handles the cursor, so it draws none in software. */
  return 1;
}

static void AndroidVideo_WarpWMCursor(_THIS, Uint16 x, Uint16 y) {
  /* There is no system pointer to move, so the warp is posted as an absolute motion. It has to
     precede the report, which reads the position back from the core. */
  SDL_PrivateMouseMotion(0, 0, (Sint16)x, (Sint16)y);
  AndroidSDL1_ReportCursor(this);
}

static void AndroidVideo_InitOSKeymap(_THIS) { (void)this; }

static void AndroidVideo_DeleteDevice(SDL_VideoDevice *device) {
  /* The private block is reachable only through the device, so it is freed first. */
  SDL_free(device->hidden);
  SDL_free(device);
}

static SDL_VideoDevice *AndroidVideo_CreateDevice(int devindex) {
  SDL_VideoDevice *this;
  (void)devindex;
  this = (SDL_VideoDevice *)SDL_calloc(1, sizeof(SDL_VideoDevice));
  if (this != NULL) this->hidden = (struct SDL_PrivateVideoData *)SDL_calloc(1, sizeof(struct SDL_PrivateVideoData));
  if (this == NULL || this->hidden == NULL) {
    SDL_OutOfMemory();
    if (this != NULL) SDL_free(this);
    return NULL;
  }
  this->handles_any_size = 1;
  this->VideoInit = AndroidVideo_VideoInit;
  this->ListModes = AndroidVideo_ListModes;
  this->SetVideoMode = AndroidVideo_SetVideoMode;
  this->SetColors = AndroidVideo_SetColors;
  this->UpdateRects = AndroidVideo_UpdateRects;
  this->VideoQuit = AndroidVideo_VideoQuit;
  this->AllocHWSurface = AndroidVideo_AllocHWSurface;
  this->LockHWSurface = AndroidVideo_LockHWSurface;
  this->UnlockHWSurface = AndroidVideo_UnlockHWSurface;
  this->FreeHWSurface = AndroidVideo_FreeHWSurface;
  this->GL_LoadLibrary = AndroidVideo_GL_LoadLibrary;
  this->GL_GetProcAddress = AndroidVideo_GL_GetProcAddress;
  this->GL_GetAttribute = AndroidVideo_GL_GetAttribute;
  this->GL_MakeCurrent = AndroidVideo_GL_MakeCurrent;
  this->GL_SwapBuffers = AndroidVideo_GL_SwapBuffers;
  this->CreateWMCursor = AndroidVideo_CreateWMCursor;
  this->FreeWMCursor = AndroidVideo_FreeWMCursor;
  this->ShowWMCursor = AndroidVideo_ShowWMCursor;
  this->WarpWMCursor = AndroidVideo_WarpWMCursor;
  this->InitOSKeymap = AndroidVideo_InitOSKeymap;
  this->PumpEvents = AndroidSDL1_PumpEvents;
  this->free = AndroidVideo_DeleteDevice;
  return this;
}

VideoBootStrap AndroidSDL1_VideoBootStrap = {"android", "Orvale Android EGL", AndroidVideo_Available,
                                             AndroidVideo_CreateDevice};
