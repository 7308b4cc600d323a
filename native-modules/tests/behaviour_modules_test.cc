// The set's modules with real behaviour (display, events, clock over SDL 2) in a real embedded
// interpreter, and the stand-in engine playing the sample game on them. Each case is a process.
#include <Python.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "movie_clip.h"
#include "ov_renpy/native_module_set.h"
#include "ov_renpy_modules/stand_in_movie_decoder.h"
#include "python_cases.h"

// A macro for the lookup function of the set under test, so the test code itself names no ABI.
extern "C" const OVRenPyNativeModuleSetV1 *OV_TEST_LOOKUP(const char *set_id);

namespace {

// Events a case sends "from the device": straight into SDL's queue.
int Push(SDL_Event *event) { return SDL_PushEvent(event) == 1 ? 0 : -1; }

// Turns a push result into a Python answer: None for 0, otherwise RuntimeError with SDL's message.
// An event dropped by an SDL filter counts as a failure too, since Push accepts nothing but 1.
PyObject *Answer(int status) {
  if (status != 0) {
    PyErr_SetString(PyExc_RuntimeError, SDL_GetError());
    return nullptr;
  }
  Py_RETURN_NONE;
}

PyObject *PushMouseButton(PyObject *, PyObject *args) {
  int x, y, button, down;
  // The p format takes the truth of any Python object, so down is 0 or 1 whatever the case passes.
  if (!PyArg_ParseTuple(args, "iiip", &x, &y, &button, &down)) return nullptr;
  // Zeroed first, so the fields not set below, such as the window and the timestamp, are 0 and not
  // stack contents.
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.x = x;
  e.button.y = y;
  e.button.button = static_cast<Uint8>(button);
  return Answer(Push(&e));
}

PyObject *PushMouseMotion(PyObject *, PyObject *args) {
  int x, y;
  if (!PyArg_ParseTuple(args, "ii", &x, &y)) return nullptr;
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  return Answer(Push(&e));
}

PyObject *PushFinger(PyObject *, PyObject *args) {
  // SDL gives touch positions as fractions of the window, not pixels: 0.5, 0.5 is the middle. They
  // must be floats, because the f format writes through float pointers.
  float x, y;
  int down;
  if (!PyArg_ParseTuple(args, "ffp", &x, &y, &down)) return nullptr;
  SDL_Event e{};
  e.type = down ? SDL_FINGERDOWN : SDL_FINGERUP;
  e.tfinger.x = x;
  e.tfinger.y = y;
  // The same finger for down and up, so that the two make one tap.
  e.tfinger.fingerId = 1;
  return Answer(Push(&e));
}

PyObject *PushKey(PyObject *, PyObject *args) {
  int key, down;
  if (!PyArg_ParseTuple(args, "ip", &key, &down)) return nullptr;
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  // Sets the key symbol alone; scancode and modifiers stay 0.
  e.key.keysym.sym = key;
  return Answer(Push(&e));
}

PyObject *PushText(PyObject *, PyObject *args) {
  const char *text;
  if (!PyArg_ParseTuple(args, "s", &text)) return nullptr;
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // Copies at most one byte less than the array holds, and the zeroed event supplies the
  // terminator. Longer text is cut, possibly inside a multi-byte character.
  std::strncpy(e.text.text, text, sizeof e.text.text - 1);
  return Answer(Push(&e));
}

PyObject *PushQuit(PyObject *, PyObject *) {
  SDL_Event e{};
  e.type = SDL_QUIT;
  return Answer(Push(&e));
}

// An audio clip of the given seconds, as bytes.
PyObject *MakeAudioClip(PyObject *, PyObject *args) {
  double seconds;
  if (!PyArg_ParseTuple(args, "d", &seconds)) return nullptr;
  ClipRecipe recipe;
  // No picture size, so the clip carries sound alone.
  recipe.width = recipe.height = 0;
  recipe.audio_seconds = seconds;
  const std::vector<uint8_t> clip = MakeClip(recipe);
  // The bytes object copies the data, so the vector may go when this returns.
  return PyBytes_FromStringAndSize(reinterpret_cast<const char *>(clip.data()), static_cast<Py_ssize_t>(clip.size()));
}

// The runtime's media clean-up: the set's teardown hook, called with the GIL held.
PyObject *TeardownSet(PyObject *, PyObject *) {
  // A null identifier asks for the set without naming one. The hook's integer result goes to the
  // Python case unchanged.
  const OVRenPyNativeModuleSetV1 *set = OV_TEST_LOOKUP(nullptr);
  return PyLong_FromLong(set->teardown(set));
}

PyObject *DecoderCalls(PyObject *, PyObject *) {
  const OvStandInMovieDecoderCalls c = ov_stand_in_movie_decoder_calls();
  // The keys are what the Python cases look up, and each l needs a long argument; a new counter
  // needs both a format pair and a value.
  return Py_BuildValue("{s:l,s:l,s:l,s:l,s:l}", "opens", c.opens, "threads_running", c.threads_running,
                       "deferred", c.deferred, "records_freed", c.records_freed, "audio_frames", c.audio_frames);
}

PyMethodDef push_methods[] = {
    {"audio_clip", MakeAudioClip, METH_VARARGS, nullptr},
    {"teardown_set", TeardownSet, METH_NOARGS, nullptr},
    {"decoder_calls", DecoderCalls, METH_NOARGS, nullptr},
    {"mouse_button", PushMouseButton, METH_VARARGS, nullptr},
    {"mouse_motion", PushMouseMotion, METH_VARARGS, nullptr},
    {"finger", PushFinger, METH_VARARGS, nullptr},
    {"key", PushKey, METH_VARARGS, nullptr},
    {"text", PushText, METH_VARARGS, nullptr},
    {"quit", PushQuit, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// Size -1 means the module keeps no state per interpreter, which is enough with a single
// interpreter per process.
PyModuleDef push_definition = {PyModuleDef_HEAD_INIT, "_ov_sdl_push", nullptr, -1, push_methods,
                               nullptr, nullptr, nullptr, nullptr};

PyObject *InitPush() { return PyModule_Create(&push_definition); }

void RunBehaviourCase(const char *name) {
  // The whole table enters the inittab, as the host registers a set before CPython starts.
  ov_test::AppendModuleTable(OV_TEST_LOOKUP(nullptr));
  // Has to succeed before StartPython, because the interpreter takes in the inittab as it starts.
  // A failed assertion returns from here, so Python is then not started.
  ASSERT_EQ(PyImport_AppendInittab("_ov_sdl_push", InitPush), 0);
  ov_test::StartPython({OV_TEST_ENGINE_DIR, OV_TEST_CASES_DIR, OV_TEST_ENGINE_FAKES_DIR});
  ov_test::SetCaseText("package", OV_TEST_PYGAME_PACKAGE);
  ov_test::SetCaseText("sample_game", OV_TEST_SAMPLE_GAME_DIR);
  // An empty string is a pass; anything else is the failure text, which gtest prints.
  EXPECT_EQ(ov_test::RunPythonCase("behaviour_cases", name), "");
}

// The name serves twice, as the gtest name and, as a string, as the name of the case in
// behaviour_cases, so the two must match exactly.
#define BEHAVIOUR_CASE(name) \
  TEST(BehaviourModules, name) { RunBehaviourCase(#name); }

BEHAVIOUR_CASE(display_opens_one_window_on_the_chosen_driver)
BEHAVIOUR_CASE(events_arrive_as_dicts)
BEHAVIOUR_CASE(the_clock_counts_and_sleeps)
BEHAVIOUR_CASE(other_modules_stay_empty_stand_ins)
BEHAVIOUR_CASE(the_sets_teardown_ends_every_stream_of_each_session)
BEHAVIOUR_CASE(the_sample_game_ends_on_a_tap)
BEHAVIOUR_CASE(the_sample_game_ends_by_itself_headless)
BEHAVIOUR_CASE(the_render_core_is_a_compiled_cython_module)

}  // namespace
