/* Stands in for libFuzzer's driver where the build has none (gcc, or a build without OV_FUZZ):
 * runs every file named on the command line, or every file in a named folder, once through the
 * fuzzer's entry point, in name order. A finding aborts as it would under libFuzzer. */
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
__attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

static int run_file(const char *path) {
  FILE *f = fopen(path, "rb");
  if (f == NULL) {
    fprintf(stderr, "cannot open %s\n", path);
    return 1;
  }
  size_t capacity = 4096, size = 0;
  uint8_t *data = malloc(capacity);
  size_t got;
  while (data != NULL && (got = fread(data + size, 1, capacity - size, f)) > 0) {
    size += got;
    if (size == capacity) data = realloc(data, capacity *= 2);
  }
  fclose(f);
  if (data == NULL) return 1;
  /* An exact-size copy, so a read past the input is caught as libFuzzer would catch it. */
  uint8_t *exact = malloc(size ? size : 1);
  memcpy(exact, data, size);
  free(data);
  LLVMFuzzerTestOneInput(exact, size);
  free(exact);
  return 0;
}

static int by_name(const void *a, const void *b) { return strcmp(*(char *const *)a, *(char *const *)b); }

static int run_folder(const char *folder) {
  DIR *d = opendir(folder);
  if (d == NULL) return run_file(folder);
  char **names = NULL;
  size_t count = 0;
  struct dirent *e;
  while ((e = readdir(d)) != NULL) {
    if (e->d_name[0] == '.') continue;
    names = realloc(names, (count + 1) * sizeof *names);
    names[count] = malloc(strlen(folder) + strlen(e->d_name) + 2);
    sprintf(names[count++], "%s/%s", folder, e->d_name);
  }
  closedir(d);
  qsort(names, count, sizeof *names, by_name);
  int failures = 0;
  for (size_t i = 0; i < count; ++i) {
    struct stat st;
    if (stat(names[i], &st) == 0 && S_ISREG(st.st_mode)) failures += run_file(names[i]);
    free(names[i]);
  }
  free(names);
  printf("%s: %zu inputs\n", folder, count);
  return failures;
}

int main(int argc, char **argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  int failures = 0;
  for (int i = 1; i < argc; ++i) failures += run_folder(argv[i]);
  return failures ? 1 : 0;
}
