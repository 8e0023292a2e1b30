// Pictures deflated on several threads: each small picture's image data, made on the writer's
// thread, is deflated whole by whichever worker is free, and taken back in the order it was
// given, so that the file is the same bytes on any number of threads. The writer bounds what
// is in flight (see pdf_document.cpp); a picture too large to copy whole is streamed on the
// writer's own thread instead.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace drw::pdf {

struct DeflateJob {
    size_t picture = 0;        // which use of the page's pictures
    std::vector<uint8_t> data; // the image data; deflated in place of it
    bool ok = false;           // false: no memory for deflate
};

class Deflaters {
  public:
    // `threads` workers (none: every job is deflated when it is taken back).
    explicit Deflaters(int threads);
    ~Deflaters();
    Deflaters(const Deflaters&) = delete;
    Deflaters& operator=(const Deflaters&) = delete;

    void give(std::unique_ptr<DeflateJob> job);
    // The oldest job, deflated; null when none is left.
    std::unique_ptr<DeflateJob> take();
    size_t pending() const { return jobs_.size(); }
    // Bytes of image data given and not yet taken back.
    size_t bytes() const { return bytes_; }

  private:
    struct Slot {
        std::unique_ptr<DeflateJob> job;
        size_t raw = 0; // bytes given
        bool started = false;
        bool done = false;
    };
    void work();

    std::mutex mutex_;
    std::condition_variable wake_; // a job to start, or the end
    std::condition_variable done_; // a job finished
    std::deque<std::shared_ptr<Slot>> jobs_;
    std::vector<std::thread> workers_;
    size_t bytes_ = 0;
    bool stopping_ = false;
};

// The data deflated whole at the fastest level, in place; false when there is no memory.
bool deflateWhole(std::vector<uint8_t>& data);

} // namespace drw::pdf
