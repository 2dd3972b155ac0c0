#pragma once
// Calibration of the instrument's A/D converters: raw counts of the
// full-waveform files become volts (receiver channels, transmitter voltage)
// and amperes (transmitter current) as (count - offset) * gain.
//
// The tables are process-wide: the waveform reader fills them (defaults, then
// a calibration file and the measure's own calibration lines) and the views
// convert with them. Tests install tables of their own with
// `ScopedADCalibration`. Channel and range indexes come from files and
// databases, so every access checks them.

#include <array>
#include <cstdint>
#include <limits>

namespace qv {

// Channel index 0 to 11: receiver channels 1 to 12; 12: transmitter voltage;
// 13: transmitter current.
inline constexpr int ADChannelCount = 14;
inline constexpr int ADRangeCount = 3;
inline constexpr int ADTransmitterVoltageChannel = 12;
inline constexpr int ADTransmitterCurrentChannel = 13;

struct TADCalibrationEntry {
    double Offset = 0;
    double Gain = 0;
};

// [channel][range]
using TADCalibrationTable = std::array<std::array<TADCalibrationEntry, ADRangeCount>, ADChannelCount>;

// The factory calibration: every offset 0, the gains of the receiver
// channels, the transmitter voltage and the transmitter current per range.
const TADCalibrationTable& DefaultADCalibrationTable();

inline bool IsADChannel(int channel) { return static_cast<unsigned>(channel) < ADChannelCount; }
inline bool IsADRange(int range) { return static_cast<unsigned>(range) < ADRangeCount; }

class TADCalibration {
public:
    // The default table; every channel in range 0.
    TADCalibration();

    // `ADCalibrationTable`: the (offset, gain) pair of a channel and range;
    // nullptr when either index is out of range.
    const TADCalibrationEntry* ADCalibrationTable(int channel, int range) const
    {
        return IsADChannel(channel) && IsADRange(range) ? &m_table[channel][range] : nullptr;
    }
    const TADCalibrationTable& Table() const { return m_table; }
    // Replaces the whole table (for example with the defaults).
    void SetTable(const TADCalibrationTable& table) { m_table = table; }
    // False, and nothing changes, when an index is out of range.
    bool SetADCalibrationTable(int channel, int range, TADCalibrationEntry entry);

    // `ADChannelRange`: the range index in use for a channel; -1 for a channel
    // out of range.
    int ADChannelRange(int channel) const { return IsADChannel(channel) ? m_channelRange[channel] : -1; }
    // False, and nothing changes, when the channel or the range is out of range.
    bool SetADChannelRange(int channel, int range);

    // (count - offset) * gain of that channel and range; NaN when an index is
    // out of range (a corrupt file), so the caller can skip the sample.
    double ConvertADCount(std::int32_t count, int channel, int range) const
    {
        const TADCalibrationEntry* entry = ADCalibrationTable(channel, range);
        if (!entry)
            return std::numeric_limits<double>::quiet_NaN();
        return (count - entry->Offset) * entry->Gain;
    }

private:
    TADCalibrationTable m_table;
    std::array<int, ADChannelCount> m_channelRange{};
};

// The process's tables.
TADCalibration& ADCalibration();

// `ADCalibration().ConvertADCount(...)`. In loops, take `ADCalibration()`
// once and convert through it.
inline double ConvertADCount(std::int32_t count, int channel, int range)
{
    return ADCalibration().ConvertADCount(count, channel, range);
}

// Installs separate tables for the lifetime of the object (default
// calibration unless given), so a test neither sees nor leaves changes.
class ScopedADCalibration {
public:
    ScopedADCalibration();
    explicit ScopedADCalibration(const TADCalibration& initial);
    ~ScopedADCalibration();
    ScopedADCalibration(const ScopedADCalibration&) = delete;
    ScopedADCalibration& operator=(const ScopedADCalibration&) = delete;

    TADCalibration& Tables() { return m_tables; }

private:
    TADCalibration m_tables;
    TADCalibration* m_previous;
};

}  // namespace qv
