/* Preloaded into a host: the FAIL_AT-th malloc (counting from 0) made on a
 * thread other than the process's first fails, as when memory runs out
 * while the library's own threads list a card or copy its files. */
#define _GNU_SOURCE
#include <stdatomic.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

extern void* __libc_malloc(size_t size);

static atomic_long allocations;

static long FailAt(void) {
  static long failAt = -2;
  if (failAt == -2) {
    const char* text = getenv("FAIL_AT");
    failAt = text != NULL ? atol(text) : -1;
  }
  return failAt;
}

void* malloc(size_t size) {
  if (FailAt() >= 0 && syscall(SYS_gettid) != getpid() &&
      atomic_fetch_add(&allocations, 1) == FailAt()) {
    return NULL;
  }
  return __libc_malloc(size);
}
