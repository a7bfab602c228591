#pragma once
// Byte streams the PNG codec reads from and writes to: a memory stream whose bytes the
// reader can use directly, and a file stream.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace olmo {

enum class SeekOrigin { Begin, Current, End };

class TStream {
public:
    virtual ~TStream() = default;
    // Reads up to count bytes; returns how many were read (0 at the end).
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    // Writes count bytes; returns how many were written. Throws ImageIoError on failure.
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    // Returns the new position.
    virtual std::int64_t Seek(std::int64_t offset, SeekOrigin origin) = 0;
    virtual std::int64_t Size() = 0;
    std::int64_t Position() { return Seek(0, SeekOrigin::Current); }
    void SetPosition(std::int64_t position) { Seek(position, SeekOrigin::Begin); }
    // The stream's bytes when it holds them in memory (a reader may use them directly).
    virtual std::span<const std::uint8_t> Memory() const { return {}; }
};

// A stream over bytes in memory: owned (growing on write) or borrowed read-only.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<std::uint8_t> bytes) : m_own(std::move(bytes)) {}
    // Reads borrowed bytes; they must outlive the stream. Writing is an error.
    static TMemoryStream borrow(std::span<const std::uint8_t> bytes);

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
    std::int64_t Size() override { return static_cast<std::int64_t>(bytes().size()); }
    std::span<const std::uint8_t> Memory() const override { return bytes(); }
    std::vector<std::uint8_t> takeBytes() { return std::move(m_own); }

private:
    std::span<const std::uint8_t> bytes() const {
        return m_borrowed.data() ? m_borrowed : std::span<const std::uint8_t>(m_own);
    }
    std::vector<std::uint8_t> m_own;
    std::span<const std::uint8_t> m_borrowed;
    std::int64_t m_pos = 0;
};

// A stream over a file. Opening throws ImageIoError naming the path and the reason. Create
// truncates the file in place, so a failure part-way leaves it short: whole files are saved
// through writeFileBytes, which replaces them only once the new content is complete.
class TFileStream : public TStream {
public:
    enum class Mode { Read, Create };
    TFileStream(const std::string& path, Mode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
    std::int64_t Size() override;
    // Flushes and closes; throws ImageIoError when the data could not be written.
    void close();

private:
    std::string m_path;
    std::FILE* m_file = nullptr;
};

}  // namespace olmo
