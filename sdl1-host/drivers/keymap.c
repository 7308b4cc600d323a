/* USB HID keyboard usages to SDL 1.2 key symbols. */
#include "video_driver.h"

#include "SDL_keysym.h"

/* Turns a usage number into a key symbol by arithmetic where both numberings run in step, and by a
   linear table search for the rest. Usages found in neither give SDLK_UNKNOWN. */
int AndroidSDL1_KeySymForUsage(int usage) {
  static const struct {
    int usage;
    int sym;
  } kTable[] = {
      {40, SDLK_RETURN},       {41, SDLK_ESCAPE},       {42, SDLK_BACKSPACE},    {43, SDLK_TAB},
      {44, SDLK_SPACE},        {45, SDLK_MINUS},        {46, SDLK_EQUALS},       {47, SDLK_LEFTBRACKET},
      {48, SDLK_RIGHTBRACKET}, {49, SDLK_BACKSLASH},    {51, SDLK_SEMICOLON},    {52, SDLK_QUOTE},
      {53, SDLK_BACKQUOTE},    {54, SDLK_COMMA},        {55, SDLK_PERIOD},       {56, SDLK_SLASH},
      {57, SDLK_CAPSLOCK},     {73, SDLK_INSERT},       {74, SDLK_HOME},         {75, SDLK_PAGEUP},
      {76, SDLK_DELETE},       {77, SDLK_END},          {78, SDLK_PAGEDOWN},     {79, SDLK_RIGHT},
      {80, SDLK_LEFT},         {81, SDLK_DOWN},         {82, SDLK_UP},           {224, SDLK_LCTRL},
      {225, SDLK_LSHIFT},      {226, SDLK_LALT},        {227, SDLK_LMETA},       {228, SDLK_RCTRL},
      {229, SDLK_RSHIFT},      {230, SDLK_RALT},        {231, SDLK_RMETA},
  };
  size_t i;
  /* Both sides number the letters in alphabetical order: usage 6 gives SDLK_a + 2, which is
     SDLK_c. */
  if (usage >= 4 && usage <= 29) return SDLK_a + (usage - 4);
  if (usage >= 30 && usage <= 38) return SDLK_1 + (usage - 30);
  /* HID places 0 after 9, but SDL places it before 1, so the digit formula above would give the
     colon here. */
  if (usage == 39) return SDLK_0;
  if (usage >= 58 && usage <= 69) return SDLK_F1 + (usage - 58);
  for (i = 0; i < sizeof kTable / sizeof kTable[0]; ++i) {
    if (kTable[i].usage == usage) return kTable[i].sym;
  }
  return SDLK_UNKNOWN;
}
