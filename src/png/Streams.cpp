/*
 * Implements the memory and file streams. A memory stream reads either a borrowed span or its own
 * vector, and a non-null borrowed span marks it read-only. Writes grow the owned vector. Seeks
 * never go below zero but may go past the end. A file stream wraps stdio, and close() reports
 * write errors that would otherwise surface only on flush.
 */
#include "png/Streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "imaging/Errors.h"

namespace olmo {

namespace {
// Keeps seek targets at zero or above: for example, Seek(-5, Current) at position 3 gives 0.
std::int64_t clampPosition(std::int64_t base, std::int64_t offset) {
    return std::max<std::int64_t>(0, base + offset);
}
}  // namespace

TMemoryStream TMemoryStream::borrow(std::span<const std::uint8_t> bytes) {
    TMemoryStream s;
    s.m_borrowed = bytes;
    return s;
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
    const auto data = bytes();
    const auto size = static_cast<std::int64_t>(data.size());
    // Past the end, reading yields 0 bytes and leaves the position unchanged.
    if (count <= 0 || m_pos >= size) return 0;
    const std::int64_t n = std::min(count, size - m_pos);
    std::memcpy(buffer, data.data() + m_pos, static_cast<std::size_t>(n));
    m_pos += n;
    return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
    if (m_borrowed.data()) throw ImageIoError("stream is read-only");
    if (count <= 0) return 0;
    // A position past the end is allowed, and the resize zero-fills the gap: writing 2 bytes at
    // position 10 of a 4-byte stream gives 12 bytes, with 4 to 9 zero.
    const auto end = static_cast<std::size_t>(m_pos + count);
    if (end > m_own.size()) m_own.resize(end);
    std::memcpy(m_own.data() + m_pos, buffer, static_cast<std::size_t>(count));
    m_pos += count;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, SeekOrigin origin) {
    switch (origin) {
        case SeekOrigin::Begin: m_pos = clampPosition(0, offset); break;
        case SeekOrigin::Current: m_pos = clampPosition(m_pos, offset); break;
        case SeekOrigin::End: m_pos = clampPosition(Size(), offset); break;
    }
    return m_pos;
}

TFileStream::TFileStream(const std::string& path, Mode mode) : m_path(path) {
    m_file = std::fopen(path.c_str(), mode == Mode::Read ? "rb" : "wb");
    if (!m_file) throw ImageIoError(path + ": " + std::strerror(errno));
}

TFileStream::~TFileStream() {
    if (m_file) std::fclose(m_file);
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
    if (count <= 0 || !m_file) return 0;
    return static_cast<std::int64_t>(std::fread(buffer, 1, static_cast<std::size_t>(count), m_file));
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    if (!m_file || std::fwrite(buffer, 1, static_cast<std::size_t>(count), m_file) !=
                       static_cast<std::size_t>(count))
        throw ImageIoError(m_path + ": " + std::strerror(errno));
    return count;
}

std::int64_t TFileStream::Seek(std::int64_t offset, SeekOrigin origin) {
    if (!m_file) return 0;
    const int whence = origin == SeekOrigin::Begin ? SEEK_SET
                       : origin == SeekOrigin::Current ? SEEK_CUR
                                                       : SEEK_END;
    // Skipping the seek keeps Position() a pure query on the file.
    if (!(origin == SeekOrigin::Current && offset == 0)) std::fseek(m_file, offset, whence);
    return std::ftell(m_file);
}

std::int64_t TFileStream::Size() {
    if (!m_file) return 0;
    // Saves the position so measuring the size leaves the read or write point where it was.
    const long here = std::ftell(m_file);
    std::fseek(m_file, 0, SEEK_END);
    const long size = std::ftell(m_file);
    std::fseek(m_file, here, SEEK_SET);
    return size;
}

void TFileStream::close() {
    if (!m_file) return;
    const bool ok = std::fflush(m_file) == 0 && !std::ferror(m_file);
    // Saves errno from the flush before fclose can overwrite it; the message reports that saved
    // error when the flush failed, and otherwise the one from fclose.
    const int err = errno;
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    if (!ok || !closed) throw ImageIoError(m_path + ": " + std::strerror(ok ? errno : err));
}

}  // namespace olmo
