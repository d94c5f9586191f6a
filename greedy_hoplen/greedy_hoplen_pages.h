/*
 * Page advice for a large output that is about to be written once.
 *
 * A host may hand out a new n-by-n matrix as untouched memory (calloc of a
 * fresh mapping: zero pages that the kernel maps on first write). Writing it
 * then takes one page fault per 4 KiB page, and the team's threads queue for
 * the kernel: at n = 8,000 (512 MB) that costs more than the computation.
 * Asking for large pages on that memory lets one fault map 2 MiB. It is
 * advice about the memory's backing only: the contents stay as they are
 * (zeros), and memory that the host has already touched (Octave fills a new
 * matrix) is left as it is. Linux only; elsewhere a no-op.
 */
#ifndef TOOLBOX_GREEDY_HOPLEN_PAGES_H
#define TOOLBOX_GREEDY_HOPLEN_PAGES_H

#include <stdint.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

static inline void greedy_prefer_large_pages(void *p, uint64_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const uintptr_t large = (uintptr_t)1 << 21;
    if (bytes < 4 * large) return; /* small outputs fault little */
    const uintptr_t from = ((uintptr_t)p + large - 1) & ~(large - 1);
    const uintptr_t to = ((uintptr_t)p + bytes) & ~(large - 1);
    if (to > from) madvise((void *)from, to - from, MADV_HUGEPAGE); /* advice: ignore failure */
#else
    (void)p;
    (void)bytes;
#endif
}

#endif
