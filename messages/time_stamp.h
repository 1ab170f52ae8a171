#pragma once

#include <functional>
#include <string>

namespace telvara {

// What a message's stamps are made of: the local date and time to the minute.
struct ClockReading {
    int year = 0;
    int month = 0;   // 1 to 12
    int day = 0;     // 1 to 31
    int hour = 0;    // 0 to 23
    int minute = 0;  // 0 to 59
};

using Clock = std::function<ClockReading()>;

// The local time now.
ClockReading ReadSystemClock();

// "9:05 AM", "12:07 AM", "12:00 PM", "1:05 PM": the hour 1 to 12 without a leading zero.
std::string TimeStamp(int hour, int minute);
// "03/07/2026": month, day, four-digit year.
std::string DateStamp(int year, int month, int day);

}  // namespace telvara
