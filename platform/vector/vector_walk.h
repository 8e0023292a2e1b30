// Walks over every object of a drawing on several threads, with the result one thread gives.
//
// The objects, in layer order, are cut into chunks of kWalkChunk (crossing layers); a chunk's
// partial result is kept and the partials are merged in chunk order. The chunks do not depend
// on the number of threads, so neither does the result, to the bit: fmin and fmax of +0 and
// -0, or of a NaN, depend on the order in which they meet. Worker threads take the next chunk
// from a shared counter; they are started only for a drawing of two chunks or more and when
// the calling thread's setting (vecSetWalkThreads) allows more than one.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "vector_store.h"

namespace vec {

constexpr size_t kWalkChunk = 4096;
constexpr int32_t kMaxWalkThreads = 256;

// The calling thread's setting: how many threads its walks may use, 1 to kMaxWalkThreads.
int32_t walkThreads() noexcept;

// The drawing's objects as chunks. The drawing must not change during the walk.
class ObjectChunks {
  public:
    explicit ObjectChunks(const VecDrawing* d) noexcept : d_(d) {
        if (d == nullptr) return;
        for (const Layer& layer : d->layers)
            total_ += layer.objects.size();
    }
    size_t count() const noexcept { return (total_ + kWalkChunk - 1) / kWalkChunk; }

    // Reads chunks in increasing order (one cursor for each thread): each call moves on from
    // where the last one ended, so that a walk costs a look at each layer once.
    class Cursor {
      public:
        explicit Cursor(const VecDrawing* d) noexcept : d_(d) {}
        // Calls visit(slot) for each object of the chunk, in order.
        template <class Visit> void visit(size_t chunk, Visit&& visit) {
            size_t at = chunk * kWalkChunk;
            size_t left = kWalkChunk;
            while (left > 0 && d_ != nullptr && layer_ < d_->layers.size()) {
                const Vector<ObjectSlot>& objects = d_->layers[layer_].objects;
                if (at >= base_ + objects.size()) {
                    base_ += objects.size();
                    ++layer_;
                    continue;
                }
                const size_t end = std::min(objects.size(), at - base_ + left);
                for (size_t i = at - base_; i < end; ++i)
                    visit(objects[i]);
                left -= end - (at - base_);
                at = base_ + end;
            }
        }

      private:
        const VecDrawing* d_;
        size_t layer_ = 0; // the layer the last chunk ended in
        size_t base_ = 0;  // the number of objects in the layers before it
    };
    Cursor cursor() const noexcept { return Cursor(d_); }

  private:
    const VecDrawing* d_;
    size_t total_ = 0;
};

// How many threads a walk of `chunks` chunks takes with the calling thread's setting: one
// below two chunks.
inline int32_t walkWorkers(size_t chunks) noexcept {
    if (chunks < 2) return 1;
    return static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(walkThreads()), chunks));
}

// Runs every chunk 0 .. chunks - 1 once on up to `workers` threads, the calling thread one of
// them. Each thread first makes its worker, `make()`, a callable taking a chunk's number, then
// gives it chunks in increasing order. A thread that cannot be started leaves its share to the
// others. False when a worker threw (no memory, say): the chunks not yet taken are then left
// undone and the walk's result must not be used.
template <class Make> bool walkChunks(size_t chunks, int32_t workers, Make&& make) noexcept {
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&]() noexcept {
        try {
            auto worker = make();
            for (;;) {
                if (failed.load(std::memory_order_relaxed)) return;
                const size_t chunk = next.fetch_add(1, std::memory_order_relaxed);
                if (chunk >= chunks) return;
                worker(chunk);
            }
        } catch (...) {
            failed.store(true, std::memory_order_relaxed);
        }
    };
    std::vector<std::thread> threads;
    try {
        if (workers > 1) threads.reserve(static_cast<size_t>(workers) - 1);
        for (int32_t i = 1; i < workers; ++i)
            threads.emplace_back(work);
    } catch (...) {
        // fewer threads: those started, and this one
    }
    work();
    for (std::thread& thread : threads)
        thread.join();
    return !failed.load();
}

} // namespace vec
