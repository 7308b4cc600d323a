/*
 * Reads the adapter sources once per process: a recorded control source makes later calls succeed
 * without looking at their root, and a failed read records nothing.
 */
#include "adapter_files.h"
#include "python_host_state.h"

bool load_adapter_sources(const char *adapter_root, char *text, size_t size) {
  PythonHostProcess *process = python_host_process();
  if (process->control_source != NULL) return true;
  AdapterSources sources = {0};
  if (!read_adapter_sources(adapter_root, "OVRenPyPythonLifecycle.py", &sources, text, size)) return false;
  process->control_source = sources.control;
  process->optional_source = sources.optional;
  process->compat_source = sources.compat;
  return true;
}
