#pragma once
// A text cell of a dataset column. The texts of a task (measuring times,
// electrode keys, mostly empty notes) are short; a std::string holds at most
// 15 characters without a heap block and takes 32 bytes, so a column of
// 100,000 times would cost 32 bytes per row plus a heap block each. This
// holds up to 22 bytes in its own 24 and only longer texts on the heap.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace qv {

class TCellText {
public:
    TCellText() noexcept { SetInline({}); }
    explicit TCellText(std::string_view text) { Init(text); }
    TCellText(const TCellText& other) { Init(other.view()); }
    TCellText(TCellText&& other) noexcept
    {
        std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
        other.SetInline({});
    }
    ~TCellText() { Release(); }

    TCellText& operator=(const TCellText& other)
    {
        if (this != &other)
            *this = other.view();
        return *this;
    }
    TCellText& operator=(TCellText&& other) noexcept
    {
        if (this != &other) {
            Release();
            std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
            other.SetInline({});
        }
        return *this;
    }
    TCellText& operator=(std::string_view text)
    {
        TCellText copy(text);
        return *this = std::move(copy);
    }
    TCellText& operator=(const std::string& text) { return *this = std::string_view(text); }
    TCellText& operator=(const char* text) { return *this = std::string_view(text); }

    std::string_view view() const noexcept
    {
        if (IsInline())
            return {m_bytes, size_t(m_bytes[kTag])};
        const Heap h = GetHeap();
        return {h.data, h.size};
    }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    size_t size() const noexcept { return view().size(); }
    bool empty() const noexcept { return size() == 0; }

    friend bool operator==(const TCellText& a, const TCellText& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const TCellText& a, std::string_view b) noexcept { return a.view() == b; }

private:
    static constexpr size_t kInline = 22;
    static constexpr size_t kTag = 23;           // inline length, or kHeapTag
    static constexpr char kHeapTag = char(0x7F);
    struct Heap {
        char* data;
        size_t size;
    };

    bool IsInline() const noexcept { return m_bytes[kTag] != kHeapTag; }
    Heap GetHeap() const noexcept
    {
        Heap h;
        std::memcpy(&h, m_bytes, sizeof h);
        return h;
    }
    void SetInline(std::string_view text) noexcept
    {
        if (!text.empty())
            std::memcpy(m_bytes, text.data(), text.size());
        m_bytes[kTag] = char(text.size());
    }
    void Init(std::string_view text)
    {
        if (text.size() <= kInline) {
            SetInline(text);
            return;
        }
        Heap h{new char[text.size()], text.size()};
        std::memcpy(h.data, text.data(), text.size());
        std::memcpy(m_bytes, &h, sizeof h);
        m_bytes[kTag] = kHeapTag;
    }
    void Release() noexcept
    {
        if (!IsInline())
            delete[] GetHeap().data;
    }

    alignas(8) char m_bytes[24];
};

static_assert(sizeof(TCellText) == 24);

}  // namespace qv
