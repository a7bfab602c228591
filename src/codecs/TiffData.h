/*
 * Reads and writes 16- and 32-bit integers at byte offsets of a span, in the byte order given at
 * construction; writing is available only when the byte type is not const.
 */
#pragma once
// 16- and 32-bit numbers of TIFF data (an Exif block) in its byte order, read and, over
// writable bytes, written. Bounds are the caller's to check with fits().

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace olmo {

template <class Byte>
class BasicTiffData {
public:
    BasicTiffData(std::span<Byte> data, bool littleEndian) : m_data(data), m_little(littleEndian) {}

    std::size_t size() const { return m_data.size(); }
    bool fits(std::uint64_t offset, std::uint64_t length) const {
        // Compares length with the room left after offset instead of adding them, so a huge offset
        // or length cannot overflow. With size 8, an offset of 10 fails the first test.
        return offset <= m_data.size() && length <= m_data.size() - offset;
    }
    std::uint16_t u16(std::size_t at) const {
        const unsigned a = m_data[at], b = m_data[at + 1];
        return static_cast<std::uint16_t>(m_little ? a | (b << 8) : (a << 8) | b);
    }
    std::uint32_t u32(std::size_t at) const {
        // A 32-bit value is built from two 16-bit halves; in little-endian data the half at the
        // lower address is the low one.
        const std::uint32_t first = u16(at), second = u16(at + 2);
        return m_little ? (second << 16) | first : (first << 16) | second;
    }
    void put16(std::size_t at, std::uint16_t v) requires(!std::is_const_v<Byte>) {
        const auto lo = static_cast<std::uint8_t>(v & 0xFF), hi = static_cast<std::uint8_t>(v >> 8);
        m_data[at] = m_little ? lo : hi;
        m_data[at + 1] = m_little ? hi : lo;
    }
    void put32(std::size_t at, std::uint32_t v) requires(!std::is_const_v<Byte>) {
        put16(at, static_cast<std::uint16_t>(m_little ? v & 0xFFFF : v >> 16));
        put16(at + 2, static_cast<std::uint16_t>(m_little ? v >> 16 : v & 0xFFFF));
    }

private:
    std::span<Byte> m_data;
    bool m_little;
};

using TiffReader = BasicTiffData<const std::uint8_t>;
using TiffData = BasicTiffData<std::uint8_t>;

}  // namespace olmo
