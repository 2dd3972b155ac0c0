#pragma once
// Shared pieces of the fuzz targets: a check that stops the run loudly (so a
// broken promise counts as a finding, not only a crash), and a reader that
// hands out the input piece by piece.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace qv::fuzz {

[[noreturn]] inline void Fail(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: promise broken: %s\n", file, line, what);
    std::abort();
}

#define QV_FUZZ_CHECK(condition) \
    do { \
        if (!(condition)) ::qv::fuzz::Fail(#condition, __FILE__, __LINE__); \
    } while (0)

// Takes the input apart: small numbers, doubles and texts from the front.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool Empty() const { return m_pos >= m_size; }
    std::size_t Left() const { return m_size - m_pos; }

    std::uint8_t Byte()
    {
        return m_pos < m_size ? m_data[m_pos++] : 0;
    }

    double Double()
    {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = bits << 8 | Byte();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

    // Text up to the next byte 0xFF (not included) or the end.
    std::string Text()
    {
        const std::size_t start = m_pos;
        while (m_pos < m_size && m_data[m_pos] != 0xFF) ++m_pos;
        std::string text(reinterpret_cast<const char*>(m_data) + start, m_pos - start);
        if (m_pos < m_size) ++m_pos;
        return text;
    }

    std::string Rest()
    {
        std::string text(reinterpret_cast<const char*>(m_data) + m_pos, m_size - m_pos);
        m_pos = m_size;
        return text;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace qv::fuzz
