// Unix times to local packed DOS date-times, three per catalogued entry.
//
// localtime_r for every time would cost as much as the rest of the walk, so
// the local offset is kept per hour: an hour whose first and last second
// share one offset has that offset throughout (no zone changes its offset
// twice within an hour), and the date is then plain arithmetic. An hour that
// holds a change goes through localtime_r for every time. The results equal
// FileTimeToDosDateTime's.
#pragma once

#include <array>
#include <cstdint>

class TLocalDosTime {
public:
    TLocalDosTime();
    uint32_t Convert(int64_t unixTime);

private:
    struct TSlot {
        int64_t Hour;
        int32_t Offset;
        bool Mixed;
    };
    std::array<TSlot, 1024> m_slots;
};
