/* Preloaded into the compilers and linkers of the build (cmake/Dalvenor.cmake, DV_HUGE_PAGES): every large
 * anonymous mapping a process makes is offered to the kernel for transparent huge pages. GCC takes its
 * memory in mappings of its own, and where the kernel gives huge pages only to memory that asks for them,
 * each 4 KB page it touches is a fault of its own; on a virtual machine those faults cost up to a third of
 * a unit's time. The mapping itself, and what the program does with it, stay as they were. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

typedef void *(*MapFunction)(void *, size_t, int, int, int, off_t);

enum { kSmallestAdvised = 1 << 20 };

static MapFunction nextMap;

__attribute__((constructor)) static void FindNextMap(void)
{
  nextMap = (MapFunction)dlsym(RTLD_NEXT, "mmap");
}

void *mmap(void *addr, size_t length, int prot, int flags, int fd, off_t offset)
{
  /* A mapping made before the constructor ran (the loader's own) goes straight to the kernel. */
  void *mapped = nextMap ? nextMap(addr, length, prot, flags, fd, offset)
                         : (void *)syscall(SYS_mmap, addr, length, prot, flags, fd, offset);
  if (mapped != MAP_FAILED && (flags & MAP_ANONYMOUS) && length >= kSmallestAdvised)
    madvise(mapped, length, MADV_HUGEPAGE);
  return mapped;
}

/* The same call under its large-file name (one function where off_t is 64 bits wide). */
void *mmap64(void *addr, size_t length, int prot, int flags, int fd, off_t offset)
  __attribute__((alias("mmap")));
