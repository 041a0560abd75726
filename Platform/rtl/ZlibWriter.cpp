#include "Platform/rtl/ZlibWriter.h"

#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"

#include <QIODevice>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <cstring>

#include <zlib.h>

namespace {

// A slice is large enough that handing it to a thread costs nothing beside deflating it, and small enough
// that the slices in flight hold little memory.
constexpr qsizetype kDeflateSlice = qsizetype(1) << 20;
// The window deflate looks back into: what each slice is primed with.
constexpr qsizetype kDeflateWindow = qsizetype(1) << 15;

int DeflateThreads()
{
    static const int threads = qBound(1, QThread::idealThreadCount(), 8);
    return threads;
}

// The writers' own threads: a long deflate holds up nothing queued on the global pool.
QThreadPool &DeflatePool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(DeflateThreads());
        return p;
    }();
    return *pool;
}

} // namespace

struct TZlibWriter::Job
{
    const char *data = nullptr;
    qsizetype size = 0;
    QByteArray owned;      // the slice's own bytes when it was filled by Add or AddDevice
    QByteArray dictionary; // the input just before the slice
    bool last = false;
    QByteArray out;
    uLong adler = 1;
    const char *error = nullptr;
    QSemaphore done;

    // Raw deflate data ended on a byte boundary (a sync flush), so that the next slice's data can follow,
    // or finished when the slice is the last.
    void Run()
    {
        error = nullptr;
        z_stream zs{};
        if (deflateInit2(&zs, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            error = "zlib initialisation failed";
            return;
        }
        auto end = ScopeGuard([&zs] { deflateEnd(&zs); });
        if (!dictionary.isEmpty())
            deflateSetDictionary(&zs, reinterpret_cast<const Bytef *>(dictionary.constData()), uInt(dictionary.size()));
        // The sync flush's empty stored block comes on top of deflateBound.
        out.resize(qsizetype(deflateBound(&zs, uLong(size))) + 16);
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        zs.avail_in = uInt(size);
        zs.next_out = reinterpret_cast<Bytef *>(out.data());
        zs.avail_out = uInt(out.size());
        const int rc = deflate(&zs, last ? Z_FINISH : Z_SYNC_FLUSH);
        if (last ? rc != Z_STREAM_END : (rc != Z_OK || zs.avail_in != 0)) {
            error = "zlib compression failed";
            return;
        }
        out.truncate(out.size() - qsizetype(zs.avail_out));
        adler = adler32(1, reinterpret_cast<const Bytef *>(data), uInt(size));
    }
};

TZlibWriter::TZlibWriter(TInflateSink sink) : sink(std::move(sink)) {}

TZlibWriter::~TZlibWriter()
{
    for (const std::unique_ptr<Job> &job : flight)
        job->done.acquire();
}

TZlibWriter::Job &TZlibWriter::Filling()
{
    if (!filling) {
        if (!spare.empty()) {
            filling = std::move(spare.back());
            spare.pop_back();
        } else {
            filling = std::make_unique<Job>();
        }
        filling->owned.resize(kDeflateSlice);
        filling->data = filling->owned.data(); // unshared: the pointer stays valid while the job lives
        filling->size = 0;
    }
    return *filling;
}

void TZlibWriter::Add(const char *data, qsizetype size)
{
    while (size > 0) {
        Job &job = Filling();
        const qsizetype n = qMin(size, kDeflateSlice - job.size);
        std::memcpy(job.owned.data() + job.size, data, size_t(n));
        job.size += n;
        data += n;
        size -= n;
        if (job.size == kDeflateSlice)
            Queue(std::move(filling));
    }
}

bool TZlibWriter::AddDevice(QIODevice &device)
{
    for (;;) {
        Job &job = Filling();
        const qint64 n = device.read(job.owned.data() + job.size, kDeflateSlice - job.size);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        job.size += qsizetype(n);
        if (job.size == kDeflateSlice)
            Queue(std::move(filling));
    }
}

void TZlibWriter::AddHeld(const char *data, qsizetype size)
{
    if (filling && filling->size > 0)
        Queue(std::move(filling));
    for (qsizetype at = 0; at < size; at += kDeflateSlice) {
        auto job = std::make_unique<Job>();
        job->data = data + at;
        job->size = qMin(kDeflateSlice, size - at);
        Queue(std::move(job));
    }
}

// A slice waits for the next one: only then is it known not to be the last.
void TZlibWriter::Queue(std::unique_ptr<Job> job)
{
    if (pending)
        Submit(false);
    pending = std::move(job);
}

void TZlibWriter::Submit(bool last)
{
    Job *job = pending.get();
    job->last = last;
    job->dictionary = tail;
    if (job->size >= kDeflateWindow) {
        tail = QByteArray(job->data + job->size - kDeflateWindow, kDeflateWindow);
    } else {
        tail.append(job->data, job->size);
        if (tail.size() > kDeflateWindow)
            tail.remove(0, tail.size() - kDeflateWindow);
    }
    flight.push_back(std::move(pending));
    // Input of one slice is deflated here: a thread would only be waited for.
    if ((last && !started) || DeflateThreads() == 1) {
        job->Run();
        job->done.release();
    } else {
        DeflatePool().start([job] {
            job->Run();
            job->done.release();
        });
    }
    started = true;
    Drain(size_t(DeflateThreads()) + 2);
}

void TZlibWriter::Drain(size_t keep)
{
    while (flight.size() > keep) {
        flight.front()->done.acquire();
        std::unique_ptr<Job> job = std::move(flight.front());
        flight.pop_front();
        if (job->error)
            throw Exception(QString::fromLatin1(job->error));
        if (!headerWritten) {
            // Level 1 in a 32 KB window without a preset dictionary: what deflateInit writes.
            sink("\x78\x01", 2);
            headerWritten = true;
        }
        sink(job->out.constData(), job->out.size());
        adler = quint32(adler32_combine(adler, job->adler, z_off_t(job->size)));
        if (!job->owned.isEmpty())
            spare.push_back(std::move(job));
    }
}

void TZlibWriter::Finish()
{
    if (filling && filling->size > 0)
        Queue(std::move(filling));
    if (!pending)
        pending = std::make_unique<Job>();
    Submit(true);
    Drain(0);
    const char trailer[4] = {char(adler >> 24), char(adler >> 16), char(adler >> 8), char(adler)};
    sink(trailer, 4);
}
