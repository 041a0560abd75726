/*
 * Asks the kernel for huge pages under big buffers, and grows append buffers so that they profit
 * from it.
 */
#include "Platform/rtl/HugePages.h"

#include <algorithm>
#include <cstdint>

#include <sys/mman.h>

void AdviseHugePages(void *data, qsizetype bytes)
{
    constexpr std::uintptr_t HugePage = std::uintptr_t(2) << 20;
    if (!data || bytes < qsizetype(HugePage))
        return;
    // Only the whole huge pages inside the buffer: its ends share pages with other allocations.
    const auto at = reinterpret_cast<std::uintptr_t>(data);
    // Start rounds up and end rounds down: 3 MB beginning 1 MB past a boundary leaves one huge
    // page.
    const std::uintptr_t start = (at + HugePage - 1) & ~(HugePage - 1);
    const std::uintptr_t end = (at + std::uintptr_t(bytes)) & ~(HugePage - 1);
    if (end > start)
        madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
}

void ReserveAppend(QByteArray &buffer, qsizetype more)
{
    const qsizetype needed = buffer.size() + more;
    if (needed <= buffer.capacity())
        return;
    // Reserving may move the data, so the address to advise is taken afterwards.
    buffer.reserve(std::max(needed, 2 * buffer.capacity()));
    AdviseHugePages(buffer.data(), buffer.capacity());
}
