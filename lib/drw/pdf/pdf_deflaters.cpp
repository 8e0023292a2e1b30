// Pictures deflated on several threads (see pdf_deflaters.h).
#include "pdf_deflaters.h"

#include <zlib.h>

#include <new>

namespace drw::pdf {

// Deflates buffers in place, on worker threads or on the thread that takes them back. give queues
// a slot, a worker marks it started under the mutex and deflates it unlocked, and take removes the
// oldest slot, waiting for it or deflating it itself. The started flag gives each job to one
// thread only; bytes_ is changed outside the mutex, so give and take belong to a single thread.
bool deflateWhole(std::vector<uint8_t>& data) {
    z_stream z{};
    // A window and hash no larger than the data needs: a small picture's deflate state is then
    // a few KiB to set up instead of a quarter of a MiB.
    int window = 9;
    // 1000 bytes give a window of 10 (1024 bytes) and a memory level of 3; anything above 16 KiB
    // gets 15 and 8.
    while (window < 15 && (size_t{1} << window) < data.size())
        ++window;
    const int memory = window > 9 ? window - 7 : 2;
    if (deflateInit2(&z, 1, Z_DEFLATED, window, memory, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    std::vector<uint8_t> packed;
    try {
        // With room for the worst case, one deflate call with Z_FINISH can complete the stream.
        packed.resize(deflateBound(&z, static_cast<uLong>(data.size())));
    } catch (const std::bad_alloc&) {
        deflateEnd(&z);
        return false;
    }
    z.next_in = data.data();
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    const int status = deflate(&z, Z_FINISH);
    packed.resize(packed.size() - z.avail_out);
    deflateEnd(&z);
    if (status != Z_STREAM_END) return false;
    data.swap(packed);
    return true;
}

Deflaters::Deflaters(int threads) {
    for (int i = 0; i < threads; ++i) {
        try {
            workers_.emplace_back(&Deflaters::work, this);
        } catch (...) {
            break; // fewer workers; with none, take() deflates
        }
    }
}

Deflaters::~Deflaters() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Workers finish the job in hand and then leave; jobs not yet started are dropped.
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

void Deflaters::give(std::unique_ptr<DeflateJob> job) {
    auto slot = std::make_shared<Slot>();
    slot->raw = job->data.size();
    bytes_ += slot->raw;
    slot->job = std::move(job);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(slot));
    }
    wake_.notify_one();
}

std::unique_ptr<DeflateJob> Deflaters::take() {
    std::shared_ptr<Slot> slot;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (jobs_.empty()) return nullptr;
        slot = jobs_.front();
        jobs_.pop_front();
        // A job no worker has reached is done here rather than waited for.
        if (workers_.empty() || !slot->started) {
            slot->started = true; // deflated here, now
        } else {
            done_.wait(lock, [&] { return slot->done; });
        }
    }
    // No lock is needed: a slot marked started above is passed over by the workers.
    if (!slot->done) {
        slot->job->ok = deflateWhole(slot->job->data);
        slot->done = true;
    }
    bytes_ -= slot->raw;
    return std::move(slot->job);
}

void Deflaters::work() {
    for (;;) {
        std::shared_ptr<Slot> slot;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] {
                if (stopping_) return true;
                for (const auto& s : jobs_)
                    if (!s->started) return true;
                return false;
            });
            if (stopping_) return;
            for (const auto& s : jobs_)
                if (!s->started) {
                    slot = s;
                    break;
                }
            // slot is set here, since the wait ended under this same lock with an unstarted job in
            // the queue.
            slot->started = true;
        }
        const bool ok = deflateWhole(slot->job->data);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Set under the mutex together with done, so that take sees the result once its wait
            // ends.
            slot->job->ok = ok;
            slot->done = true;
        }
        done_.notify_all();
    }
}

} // namespace drw::pdf
