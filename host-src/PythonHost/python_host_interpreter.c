/*
 * Starts CPython inside the host process with an isolated configuration built from the resolved
 * layout. start_interpreter prepares what must exist before initialization, then pre-initializes,
 * configures and initializes, and finally sets up the control module and the thread baseline. Each
 * step writes its reason into the caller's text and stops the sequence on failure. _GNU_SOURCE has
 * to precede the headers because glibc declares dladdr only with it.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <wchar.h>

#include "python_host_state.h"

/* A configuration step's status: false with its text unless it succeeded. */
static bool status_ok(PyStatus status, char *text, size_t size) {
  if (!PyStatus_Exception(status)) return true;
  /* An exit request counts as an exception too; it is reported as text so that it does not end the
     host process. */
  if (PyStatus_IsExit(status)) {
    python_host_format(text, size, "CPython requested exit %d", status.exitcode);
  } else {
    python_host_format(text, size, "%s", status.err_msg != NULL ? status.err_msg : "unknown CPython initialization error");
  }
  return false;
}

/* The standard library's compiled modules are not linked against libpython and the substrate is
 * opened with local scope, so libpython's names must be made global before anything imports one. */
static bool make_libpython_global(char *text, size_t size) {
  Dl_info info;
  /* Looking up a known CPython function gives the path of the library actually in use. RTLD_NOLOAD
     below then only widens the scope of that loaded copy and cannot bring in a second one. */
  if (dladdr((void *)&Py_InitializeFromConfig, &info) == 0 || info.dli_fname == NULL) {
    python_host_format(text, size, "could not locate the linked CPython library");
    return false;
  }
  /* Deliberately never closed: the interpreter lives as long as the process. */
  if (dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_GLOBAL) == NULL) {
    python_host_format(text, size, "could not make the CPython library global: %s", dlerror());
    return false;
  }
  return true;
}

static bool append_search_path(PyConfig *config, const char *path, char *text, size_t size) {
  wchar_t *wide = Py_DecodeLocale(path, NULL);
  if (wide == NULL) {
    python_host_format(text, size, "could not decode a Python search path");
    return false;
  }
  PyStatus status = PyWideStringList_Append(&config->module_search_paths, wide);
  /* The list keeps its own copy, so the decoded string is released whether or not the append
     succeeded. */
  PyMem_RawFree(wide);
  return status_ok(status, text, size);
}

/* The interpreter takes nothing from environment variables, site packages or command-line options,
   and leaves the process's signal handlers alone. */
static bool configure(PyConfig *config, char *const *layout, char *text, size_t size) {
  config->isolated = 1;
  config->use_environment = 0;
  config->site_import = 0;
  config->user_site_directory = 0;
  config->install_signal_handlers = 0;
  config->parse_argv = 0;
  config->write_bytecode = 0;
  config->pathconfig_warnings = 0;
  /* Makes CPython use the list as given instead of computing one. The order of the appends below
     becomes the import order: standard library, extra path, then the engine root. */
  config->module_search_paths_set = 1;
#if PY_VERSION_HEX >= 0x030C0000
  config->safe_path = 1;
#else
  config->write_bytecode = 0;
#endif
  if (!status_ok(PyConfig_SetBytesString(config, &config->program_name, "OrvaleRenPy"), text, size) ||
      !status_ok(PyConfig_SetBytesString(config, &config->home, layout[LAYOUT_HOST_SUBSTRATE_ROOT]), text, size))
    return false;
#if PY_VERSION_HEX >= 0x030C0000
  if (!status_ok(PyConfig_SetBytesString(config, &config->stdlib_dir, layout[LAYOUT_STDLIB_DIR]), text, size))
    return false;
#endif
  if (!append_search_path(config, layout[LAYOUT_STDLIB_DIR], text, size)) return false;
  const char *extra = layout[LAYOUT_EXTRA_SEARCH_PATH];
  if (extra != NULL && extra[0] != '\0' && !append_search_path(config, extra, text, size)) return false;
  if (!append_search_path(config, layout[LAYOUT_HOST_RENPY_ROOT], text, size)) return false;
  char *argv[] = {"OrvaleRenPy"};
  return status_ok(PyConfig_SetBytesArgv(config, 1, argv), text, size);
}

/* Requires the process layout and register_modules to be set. The native modules are registered
   first because CPython reads its built-in module table during initialization. */
bool start_interpreter(const char *adapter_root, char *text, size_t size) {
  PythonHostProcess *process = python_host_process();
  /* An interpreter started elsewhere has its own configuration and owner thread, so it is refused
     rather than adopted. */
  if (Py_IsInitialized()) {
    python_host_format(text, size, "CPython was initialized outside RenPyRuntime; ownership is ambiguous");
    return false;
  }
  if (!load_adapter_sources(adapter_root, text, size)) return false;
  if (process->register_modules() != 0) {
    python_host_format(text, size, "could not register the selected embedded native-module table");
    return false;
  }
  if (!make_libpython_global(text, size)) return false;

  PyPreConfig preconfig;
  PyPreConfig_InitIsolatedConfig(&preconfig);
  /* UTF-8 mode makes the byte paths decode as UTF-8 whatever the locale is. Pre-initialization
     must therefore come before the configuration strings are set. */
  preconfig.utf8_mode = 1;
  preconfig.use_environment = 0;
  preconfig.configure_locale = 0;
  if (!status_ok(Py_PreInitialize(&preconfig), text, size)) return false;

  PyConfig config;
  PyConfig_InitIsolatedConfig(&config);
  bool ok = configure(&config, process->layout, text, size) &&
            status_ok(Py_InitializeFromConfig(&config), text, size);
  /* Reached on success and failure alike; any error message has already been written to text. */
  PyConfig_Clear(&config);
  return ok && create_control_module(text, size) && take_thread_baseline(text, size);
}
