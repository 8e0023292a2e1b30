// The styles of a document by their uses, for its style sheet: open addressing over one array,
// since a drawing of random colours holds about as many styles as objects. A style gets its
// class on its second use, so the classes are numbered in the order the styles first recur.
// Once counted, the table keeps only the styles that recur, whose classes the elements look up:
// a table small enough to stay in the cache while the elements are written.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace drw::svg {

// splitmix64's finaliser: every bit of the input moves the low bits, which the tables take.
inline uint64_t mixBits(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A table's slots, zeroed: from calloc, whose large blocks the system maps zeroed page by page
// as they are first touched, so that a table made for as many styles as objects costs only the
// pages its styles fall on.
template <class Slot> class ZeroedSlots {
    static_assert(std::is_trivially_copyable_v<Slot>);

  public:
    ZeroedSlots() = default;
    explicit ZeroedSlots(size_t count)
        : slots_(static_cast<Slot*>(std::calloc(count, sizeof(Slot)))), size_(count) {
        if (slots_ == nullptr) throw std::bad_alloc();
    }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Slot& operator[](size_t i) { return slots_.get()[i]; }
    const Slot& operator[](size_t i) const { return slots_.get()[i]; }
    void swap(ZeroedSlots& other) noexcept {
        slots_.swap(other.slots_);
        std::swap(size_, other.size_);
    }

  private:
    struct Free {
        void operator()(Slot* slots) const { std::free(slots); }
    };
    std::unique_ptr<Slot, Free> slots_;
    size_t size_ = 0;
};

// Key: trivially copyable and equality comparable, with a hash() of 64 bits.
template <class Key> class UseTable {
  public:
    // Room for about `count` styles at the first use, so that a table of as many styles as
    // objects is not copied over and over while it fills.
    void expect(size_t count) { expected_ = count; }
    // One more use of the style; its class is given on its second use.
    void use(const Key& key) {
        if ((used_ + 1) * 2 > slots_.size()) grow(); // at most half full
        Slot& slot = slots_[find(slots_, key)];
        if (slot.count == 0) {
            slot.key = key;
            slot.count = 1;
            ++used_;
        } else if (slot.count == 1) {
            slot.count = 2;
            slot.id = static_cast<int32_t>(order_.size());
            order_.push_back(key);
        }
    }
    // Drops the styles used once.
    void seal() {
        Slots recurring(sizeFor(order_.size()));
        for (size_t i = 0; i < order_.size(); ++i) {
            Slot& slot = recurring[find(recurring, order_[i])];
            slot.key = order_[i];
            slot.count = 2;
            slot.id = static_cast<int32_t>(i);
        }
        slots_.swap(recurring);
        used_ = order_.size();
    }
    // The style's class, or -1 for a style used once (or never).
    int64_t id(const Key& key) const {
        if (slots_.empty()) return -1;
        const Slot& slot = slots_[find(slots_, key)];
        return slot.count == 2 ? slot.id : -1;
    }
    // The styles that recur, by their class.
    const std::vector<Key>& order() const { return order_; }

  private:
    // All zero: empty.
    struct Slot {
        Key key;
        uint32_t count; // 0: empty; 2: used more than once
        int32_t id;     // with a count of 2; a drawing holds far fewer than 2^31 objects
    };
    using Slots = ZeroedSlots<Slot>;

    static size_t sizeFor(size_t count) {
        size_t size = 64;
        while (size < count * 2)
            size *= 2;
        return size;
    }
    static size_t find(const Slots& slots, const Key& key) {
        const size_t mask = slots.size() - 1;
        size_t i = static_cast<size_t>(key.hash()) & mask;
        while (slots[i].count != 0 && !(slots[i].key == key))
            i = (i + 1) & mask;
        return i;
    }
    void grow() {
        Slots old(slots_.empty() ? sizeFor(expected_)
                                 : std::max(slots_.size() * 2, sizeFor(used_ + 1)));
        old.swap(slots_);
        for (size_t i = 0; i < old.size(); ++i)
            if (old[i].count != 0) slots_[find(slots_, old[i].key)] = old[i];
    }

    Slots slots_;
    size_t used_ = 0;
    size_t expected_ = 0;
    std::vector<Key> order_;
};

// Numbers given to 64-bit keys, 0, 1, 2 ... in the order the keys are first seen: open
// addressing as above, for the hatch patterns and the dash classes, which a drawing of many
// colours has by the ten thousand.
class NumberTable {
  public:
    // The key's number; a new one, with `added`, for a key not seen before.
    uint32_t number(uint64_t key, bool& added) {
        if ((count_ + 1) * 2 > slots_.size()) grow();
        Slot& slot = slots_[find(slots_, key)];
        added = slot.number == kNone;
        if (added) {
            slot.key = key;
            slot.number = count_++;
        }
        return slot.number;
    }
    // The key's number, or -1 for a key never seen.
    int64_t find(uint64_t key) const {
        if (slots_.empty()) return -1;
        const uint32_t number = slots_[find(slots_, key)].number;
        return number == kNone ? -1 : int64_t{number};
    }
    uint32_t size() const { return count_; }

  private:
    static constexpr uint32_t kNone = UINT32_MAX;
    struct Slot {
        uint64_t key = 0;
        uint32_t number = kNone;
    };
    static size_t find(const std::vector<Slot>& slots, uint64_t key) {
        const size_t mask = slots.size() - 1;
        size_t i = static_cast<size_t>(mixBits(key)) & mask;
        while (slots[i].number != kNone && slots[i].key != key)
            i = (i + 1) & mask;
        return i;
    }
    void grow() {
        std::vector<Slot> old(slots_.empty() ? 64 : slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& slot : old)
            if (slot.number != kNone) slots_[find(slots_, slot.key)] = slot;
    }

    std::vector<Slot> slots_;
    uint32_t count_ = 0;
};

} // namespace drw::svg
