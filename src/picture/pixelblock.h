#pragma once
// The memory of a picture's pixels. A decoder overwrites every byte, so a block is never
// zero-filled. Large blocks are mapped straight from the system, aligned to huge pages and
// advised to use them: on the virtual machines we run on, first touching a photo's worth of
// small pages costs more than decoding it. A large block given back is kept for the next block of
// the same size (the next photo in a slot usually has the size of the last one) while that is the
// size last asked for; a block of another size asked for gives it back.
#include <cstddef>
#include <cstdint>
#include <vector>

class PixelBlock {
  public:
    using value_type = uint8_t;
    using iterator = uint8_t*;
    using const_iterator = const uint8_t*;

    PixelBlock() noexcept = default;
    // size bytes of undefined content; throws std::bad_alloc when they cannot be had.
    explicit PixelBlock(size_t size);
    ~PixelBlock();
    PixelBlock(PixelBlock&& other) noexcept;
    PixelBlock& operator=(PixelBlock&& other) noexcept;
    PixelBlock(const PixelBlock&) = delete;
    PixelBlock& operator=(const PixelBlock&) = delete;

    // Makes the block size bytes long, content undefined; a block of that size stays as it is.
    void resize(size_t size);
    // Gives the memory back.
    void clear() noexcept;
    void swap(PixelBlock& other) noexcept;

    uint8_t* data() noexcept { return bytes; }
    const uint8_t* data() const noexcept { return bytes; }
    size_t size() const noexcept { return length; }
    bool empty() const noexcept { return length == 0; }
    uint8_t* begin() noexcept { return bytes; }
    uint8_t* end() noexcept { return bytes + length; }
    const uint8_t* begin() const noexcept { return bytes; }
    const uint8_t* end() const noexcept { return bytes + length; }
    uint8_t& operator[](size_t i) noexcept { return bytes[i]; }
    const uint8_t& operator[](size_t i) const noexcept { return bytes[i]; }

    // Whether blocks of this size are mapped on their own (and so may get huge pages).
    static bool isMapped(size_t size) noexcept;
    // Drops the large block kept for reuse, if any.
    static void releaseSpare() noexcept;

  private:
    uint8_t* bytes = nullptr;
    size_t length = 0;
    size_t reserved = 0; // what was allocated: length rounded up for mapped blocks
};

// Same bytes.
bool operator==(const PixelBlock& a, const PixelBlock& b);
bool operator==(const PixelBlock& a, const std::vector<uint8_t>& b);
inline bool operator!=(const PixelBlock& a, const PixelBlock& b) {
    return !(a == b);
}
inline bool operator!=(const PixelBlock& a, const std::vector<uint8_t>& b) {
    return !(a == b);
}
