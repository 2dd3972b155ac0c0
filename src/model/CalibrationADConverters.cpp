/*
 * Holds the A/D calibration tables: a default table built at compile time, editable per-instance
 * copies, and a process-wide instance that ScopedADCalibration objects replace for their lifetime,
 * each restoring the one installed before it.
 */
#include "model/CalibrationADConverters.h"

namespace qv {

namespace {

constexpr TADCalibrationTable makeDefaultTable()
{
    TADCalibrationTable table{};
    constexpr double receiverGains[ADRangeCount] = {5.96046e-07, 1.80082e-06, 0.000121673};
    constexpr double voltageGains[ADRangeCount] = {5.96046e-06, 5.96046e-05, 0.000596046};
    // The current channel has a gain only in range 0; in ranges 1 and 2 every count converts to 0.
    constexpr double currentGains[ADRangeCount] = {5.96046e-06, 0, 0};
    for (int range = 0; range < ADRangeCount; ++range) {
        for (int channel = 0; channel < ADTransmitterVoltageChannel; ++channel)
            table[channel][range] = {0, receiverGains[range]};
        // For example, count 1000 on channel 12, range 0 converts to 1000 * 5.96046e-06, about
        // 0.00596.
        table[ADTransmitterVoltageChannel][range] = {0, voltageGains[range]};
        table[ADTransmitterCurrentChannel][range] = {0, currentGains[range]};
    }
    return table;
}

constexpr TADCalibrationTable g_defaultTable = makeDefaultTable();

TADCalibration* g_installed = nullptr;

}  // namespace

const TADCalibrationTable& DefaultADCalibrationTable()
{
    return g_defaultTable;
}

TADCalibration::TADCalibration() : m_table(g_defaultTable) {}

bool TADCalibration::SetADCalibrationTable(int channel, int range, TADCalibrationEntry entry)
{
    if (!IsADChannel(channel) || !IsADRange(range))
        return false;
    m_table[channel][range] = entry;
    return true;
}

bool TADCalibration::SetADChannelRange(int channel, int range)
{
    if (!IsADChannel(channel) || !IsADRange(range))
        return false;
    m_channelRange[channel] = range;
    return true;
}

TADCalibration& ADCalibration()
{
    static TADCalibration processTables;
    // The function-local tables are built on first use; while a scoped object is alive, its tables
    // are returned instead.
    return g_installed ? *g_installed : processTables;
}

ScopedADCalibration::ScopedADCalibration() : m_previous(g_installed)
{
    g_installed = &m_tables;
}

ScopedADCalibration::ScopedADCalibration(const TADCalibration& initial) : m_tables(initial), m_previous(g_installed)
{
    g_installed = &m_tables;
}

// Restores the previously installed tables, so nested scopes must end in reverse order of
// creation.
ScopedADCalibration::~ScopedADCalibration()
{
    g_installed = m_previous;
}

}  // namespace qv
