/*
 * Reads the local time and formats its numbers as stamp text.
 */
#include "time_stamp.h"

#include <cstdio>
#include <ctime>

namespace telvara {

ClockReading ReadSystemClock()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0: 126 and 2 become 2026 and 3.
    return ClockReading{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

std::string TimeStamp(int hour, int minute)
{
    const bool afternoon = hour >= 12;
    // Hours 0 and 12 both leave remainder 0, shown as 12.
    const int shown = hour % 12 == 0 ? 12 : hour % 12;
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d %s", shown, minute, afternoon ? "PM" : "AM");
    return text;
}

std::string DateStamp(int year, int month, int day)
{
    char text[24];
    // Zero padding keeps the columns fixed: month 3 gives 03.
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", month, day, year);
    return text;
}

}  // namespace telvara
