#pragma once

#include <QtGlobal>

// A buffer of some megabytes about to be written whole for the first time (a server's reply, its decoded
// packet, an index's keys): on huge pages filling it costs a page fault per 2 MB instead of one per 4 KB,
// which on a virtual machine is most of the time a large reply takes. Only a hint: without huge pages the
// memory is as good, and a buffer without a whole huge page inside is left alone.
void AdviseHugePages(void *data, qsizetype bytes);
