#pragma once

#include <QByteArray>

// A buffer of some megabytes about to be written whole for the first time (a server's reply, its decoded
// packet, an index's keys): on huge pages filling it costs a page fault per 2 MB instead of one per 4 KB,
// which on a virtual machine is most of the time a large reply takes. Only a hint: without huge pages the
// memory is as good, and a buffer without a whole huge page inside is left alone.
void AdviseHugePages(void *data, qsizetype bytes);
// Room for more bytes at the end of a buffer written piece by piece up to megabytes (an XML text, a
// request block): it grows by doubling, as an append would, and its room is advised as above.
void ReserveAppend(QByteArray &buffer, qsizetype more);
