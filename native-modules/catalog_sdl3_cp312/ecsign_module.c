/* The engine's signing module renpy.ecsign over the signing core, which this file includes so
 * that the core's copy here has internal linkage. Engine thread, with the GIL held. */
#include <Python.h>

#include <stdlib.h>

#include "ec_sign_core.c"

/* A key buffer of the core as bytes; the buffer is wiped and freed either way. */
static PyObject *key_bytes(unsigned char *der, size_t length) {
  if (der == NULL) Py_RETURN_NONE;
  /* The bytes object takes its own copy, so the core's buffer can be wiped afterwards. If the
     allocation fails, the null result with its exception is returned only after the wipe and the
     free. */
  PyObject *bytes = PyBytes_FromStringAndSize((const char *)der, (Py_ssize_t)length);
  /* Unlike a plain memset just before free, this wipe is not removed by the optimiser. */
  OPENSSL_cleanse(der, length);
  free(der);
  return bytes;
}

static PyObject *generate_private_key(PyObject *self, PyObject *unused) {
  unsigned char *der = NULL;
  size_t length = 0;
  (void)self, (void)unused;
  /* The core's result is not looked at: a der that is still null becomes None in key_bytes, so
     Python sees no exception. */
  ec_sign_generate_private_key(&der, &length);
  return key_bytes(der, length);
}

static PyObject *get_public_key_from_private(PyObject *self, PyObject *args) {
  Py_buffer key;
  unsigned char *der = NULL;
  size_t length = 0;
  (void)self;
  /* "y*" accepts any contiguous bytes-like object and holds its buffer until PyBuffer_Release, so
     every path after a successful parse must release it. */
  if (!PyArg_ParseTuple(args, "y*", &key)) return NULL;
  ec_sign_public_from_private(key.buf, (size_t)key.len, &der, &length);
  PyBuffer_Release(&key);
  return key_bytes(der, length);
}

static PyObject *sign_data(PyObject *self, PyObject *args) {
  Py_buffer data, key;
  unsigned char signature[EC_SIGN_RAW_SIGNATURE_SIZE];
  (void)self;
  if (!PyArg_ParseTuple(args, "y*y*", &data, &key)) return NULL;
  /* Python passes the data first and the key second, while the core takes the key first; keep this
     swap when changing either side. */
  int ok = ec_sign_sign(key.buf, (size_t)key.len, data.buf, (size_t)data.len, signature, sizeof signature);
  /* Both buffers are released before the result is tested, so the failing path leaks neither. */
  PyBuffer_Release(&data);
  PyBuffer_Release(&key);
  /* A failed signature raises, whereas the functions that make keys answer None. */
  if (!ok) {
    PyErr_SetString(PyExc_Exception, "Failed to sign data");
    return NULL;
  }
  return PyBytes_FromStringAndSize((const char *)signature, sizeof signature);
}

/* Hands the core's verdict back as an int, so a signature that does not match is an ordinary
   answer. Exceptions come from arguments that are not bytes-like or from a failed allocation. */
static PyObject *verify_data(PyObject *self, PyObject *args) {
  Py_buffer data, key, signature;
  (void)self;
  if (!PyArg_ParseTuple(args, "y*y*y*", &data, &key, &signature)) return NULL;
  int ok = ec_sign_verify(key.buf, (size_t)key.len, data.buf, (size_t)data.len, signature.buf, (size_t)signature.len);
  PyBuffer_Release(&data);
  PyBuffer_Release(&key);
  PyBuffer_Release(&signature);
  return PyLong_FromLong(ok);
}

/* Shared by the two validators, which differ only in is_public: 0 for a private key, 1 for a
   public one. */
static PyObject *validate_key(PyObject *args, int is_public) {
  Py_buffer key;
  if (!PyArg_ParseTuple(args, "y*", &key)) return NULL;
  int ok = ec_sign_validate_key(is_public, key.buf, (size_t)key.len);
  PyBuffer_Release(&key);
  return PyLong_FromLong(ok);
}

static PyObject *validate_private_key(PyObject *self, PyObject *args) {
  (void)self;
  return validate_key(args, 0);
}

static PyObject *validate_public_key(PyObject *self, PyObject *args) {
  (void)self;
  return validate_key(args, 1);
}

static PyMethodDef methods[] = {
    {"generate_private_key", generate_private_key, METH_NOARGS, "() -> private key DER or None"},
    {"get_public_key_from_private", get_public_key_from_private, METH_VARARGS, "(private key) -> public key DER or None"},
    {"sign_data", sign_data, METH_VARARGS, "(data, private key) -> 64-byte signature"},
    {"verify_data", verify_data, METH_VARARGS, "(data, public key, signature) -> 1 or 0"},
    {"validate_private_key", validate_private_key, METH_VARARGS, "(private key) -> 1 or 0"},
    {"validate_public_key", validate_public_key, METH_VARARGS, "(public key) -> 1 or 0"},
    {NULL, NULL, 0, NULL},
};

PyObject *ov_behaviour_ecsign_module(const char *name) {
  static struct PyModuleDef definition = {PyModuleDef_HEAD_INIT, NULL, "ECDSA P-256 keys and signatures.", -1,
                                          methods, NULL, NULL, NULL, NULL};
  /* Only the pointer is stored, so the name must outlive the module definition. It has to be set
     before PyModule_Create reads it. */
  definition.m_name = name;
  return PyModule_Create(&definition);
}
