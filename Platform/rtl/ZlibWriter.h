#pragma once

#include "Platform/rtl/Compression.h"

#include <QByteArray>

#include <deque>
#include <memory>
#include <vector>

class QIODevice;

// Deflates input given piece by piece into one zlib stream at level 1, handed to the sink in order as it
// is made. The input is cut into slices of 1 MB that worker threads deflate side by side, each primed with
// the 32 KB before it, so that the stream packs about as tightly as one deflated in a single run; input of
// one slice gives the very bytes of CompressBytes. The sink is called on the caller's thread.
class TZlibWriter
{
public:
    explicit TZlibWriter(TInflateSink sink);
    // Waits for the slices still being deflated.
    ~TZlibWriter();
    TZlibWriter(const TZlibWriter &) = delete;
    TZlibWriter &operator=(const TZlibWriter &) = delete;

    // Copied into the slice being filled.
    void Add(const char *data, qsizetype size);
    // Deflated where they stand: the bytes must stay as they are until Finish returns.
    void AddHeld(const char *data, qsizetype size);
    // The device from its position to its end, read straight into the slices; false when a read fails.
    bool AddDevice(QIODevice &device);
    // Deflates what is left and hands over the end of the stream.
    void Finish();

    struct Job;

private:
    Job &Filling();
    void Queue(std::unique_ptr<Job> job);
    void Submit(bool last);
    void Drain(size_t keep);

    TInflateSink sink;
    std::deque<std::unique_ptr<Job>> flight;
    std::unique_ptr<Job> pending;            // the newest slice: not known yet whether it is the last
    std::unique_ptr<Job> filling;            // the slice Add and AddDevice write into
    std::vector<std::unique_ptr<Job>> spare; // finished slices whose buffers serve again
    QByteArray tail;                         // the last 32 KB handed to slices so far
    quint32 adler = 1;
    bool started = false;
    bool headerWritten = false;
};
