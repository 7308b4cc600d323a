// Replaces the process's operator new to count allocations the size of a reply buffer; the
// libraries the test loads allocate through it too.
#include "reply_sized_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<int> g_count{0};
}  // namespace

int replySizedAllocations() { return g_count.load(); }

void *operator new(std::size_t size) {
  if (size >= 0x20000) ++g_count;
  if (void *memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

void operator delete(void *memory) noexcept { std::free(memory); }
void operator delete(void *memory, std::size_t) noexcept { std::free(memory); }
