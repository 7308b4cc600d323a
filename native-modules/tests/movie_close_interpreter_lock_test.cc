// The synchronous close called on the engine's main thread, which holds the interpreter lock,
// while the decode thread reads its stream through a Python file object and needs the lock too:
// the close must step out of the lock for its wait, and leave the caller's lock state as it was.
#include <Python.h>
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "movie_clip.h"
#include "ov_renpy_modules/stand_in_movie_decoder.h"

namespace {

// A stream read through a Python object, taking the interpreter lock for every call as the
// engine's Python-backed streams do.
struct PythonReader {
  PyObject *file;
  Sint64 size;
  std::atomic<int> *reads_entered;
  std::atomic<int> *closes;
};

PythonReader *ReaderOf(SDL_RWops *rw) { return static_cast<PythonReader *>(rw->hidden.unknown.data1); }

Sint64 PythonSize(SDL_RWops *rw) { return ReaderOf(rw)->size; }

Sint64 PythonSeek(SDL_RWops *rw, Sint64 offset, int whence) {
  PyGILState_STATE state = PyGILState_Ensure();
  PyObject *position = PyObject_CallMethod(ReaderOf(rw)->file, const_cast<char *>("seek"), const_cast<char *>("Li"),
                                           static_cast<long long>(offset), whence);
  const Sint64 answer = position != nullptr ? PyLong_AsLongLong(position) : -1;
  Py_XDECREF(position);
  PyErr_Clear();
  PyGILState_Release(state);
  return answer;
}

size_t PythonRead(SDL_RWops *rw, void *out, size_t size, size_t count) {
  PythonReader *r = ReaderOf(rw);
  ++*r->reads_entered;
  PyGILState_STATE state = PyGILState_Ensure();
  PyObject *bytes = PyObject_CallMethod(r->file, const_cast<char *>("read"), const_cast<char *>("n"),
                                        static_cast<Py_ssize_t>(size * count));
  char *data = nullptr;
  Py_ssize_t length = 0;
  size_t read = 0;
  if (bytes != nullptr && PyBytes_AsStringAndSize(bytes, &data, &length) == 0 && size > 0) {
    read = static_cast<size_t>(length) / size;
    memcpy(out, data, read * size);
  }
  Py_XDECREF(bytes);
  PyErr_Clear();
  PyGILState_Release(state);
  return read;
}

int PythonClose(SDL_RWops *rw) {
  PythonReader *r = ReaderOf(rw);
  PyGILState_STATE state = PyGILState_Ensure();
  Py_DECREF(r->file);
  PyGILState_Release(state);
  ++*r->closes;
  delete r;
  return 0;
}

// Needs the interpreter lock.
SDL_RWops *PythonClipReader(const std::vector<uint8_t> &clip, std::atomic<int> *reads_entered,
                            std::atomic<int> *closes) {
  PyObject *io = PyImport_ImportModule("io");
  PyObject *bytes = PyBytes_FromStringAndSize(reinterpret_cast<const char *>(clip.data()),
                                              static_cast<Py_ssize_t>(clip.size()));
  PyObject *file = io != nullptr && bytes != nullptr
                       ? PyObject_CallMethod(io, const_cast<char *>("BytesIO"), const_cast<char *>("O"), bytes)
                       : nullptr;
  Py_XDECREF(io);
  Py_XDECREF(bytes);
  if (file == nullptr) {
    PyErr_Print();
    return nullptr;
  }
  return ReadOnlyRWops({PythonSize, PythonSeek, PythonRead, PythonClose},
                       new PythonReader{file, static_cast<Sint64>(clip.size()), reads_entered, closes});
}

#define OV_PASTE_(a, b) a##_##b
#define OV_PASTE(a, b) OV_PASTE_(a, b)
#define LOCK_SUITE OV_PASTE(MovieCloseInterpreterLock, OV_TEST_ABI_TAG)

class LOCK_SUITE : public testing::TestWithParam<bool> {};

TEST_P(LOCK_SUITE, ClosesAStreamWhoseDecodeThreadNeedsTheLock) {
  const bool caller_holds_lock = GetParam();
  Py_Initialize();
#if PY_MAJOR_VERSION < 3
  PyEval_InitThreads();
#endif
  std::atomic<int> reads_entered{0}, closes{0};
  SDL_RWops *rw = PythonClipReader(MakeClip(ClipRecipe{}), &reads_entered, &closes);
  ASSERT_NE(rw, nullptr);
  MediaState *ms = media_open(rw, "clip.nut");
  ASSERT_NE(ms, nullptr);
  media_want_video(ms, 1);
  media_start(ms);
  PyThreadState *saved = nullptr;
  if (caller_holds_lock) {
    // The decode thread is at its first read, waiting for the lock this thread keeps.
    while (reads_entered == 0) SDL_Delay(1);
  } else {
    saved = PyEval_SaveThread();
  }
  media_close(ms);
  if (saved != nullptr) PyEval_RestoreThread(saved);

  EXPECT_TRUE(PyGILState_GetThisThreadState() != nullptr);
  EXPECT_EQ(closes, 1);
  const OvStandInMovieDecoderCalls calls = ov_stand_in_movie_decoder_calls();
  EXPECT_EQ(calls.threads_running, 0);
  EXPECT_EQ(calls.deferred, 0);
  EXPECT_EQ(calls.records_freed, 1);
  // The lock is this thread's again: Python runs.
  EXPECT_EQ(PyRun_SimpleString("assert sum(range(4)) == 6"), 0);
}

INSTANTIATE_TEST_SUITE_P(Callers, LOCK_SUITE, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool> &info) {
                           return info.param ? "HoldingTheLock" : "WithoutTheLock";
                         });

}  // namespace
