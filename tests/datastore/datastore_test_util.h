#pragma once

#include "file_bytes.h"
#include "io_error.h"
#include "record_file.h"
#include "stop_catcher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>

namespace telvara::test {

// RecordFile's template Read/Write take a record class; raw byte buffers go through spans.
inline void ReadBytes(RecordFile& file, Bytes& buffer)
{
    file.Read(std::span<std::uint8_t>(buffer));
}

inline void WriteBytes(RecordFile& file, const Bytes& record)
{
    file.Write(std::span<const std::uint8_t>(record));
}

inline Bytes Filled(std::size_t count, std::uint8_t value)
{
    return Bytes(count, value);
}

// The pending I/O error as a checked call would report it.
struct Pending {
    int code = 0;
    std::string fileName;
    bool operator==(const Pending&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Pending& p)
{
    return out << "{code " << p.code << ", file \"" << p.fileName << "\"}";
}

// Needs a StopCatcher alive. Reads the pending error through IoCheck and clears it.
inline Pending TakePending()
{
    try {
        IoCheck();
    } catch (const Stopped& stop) {
        TakeIoError();
        return {stop.code, stop.fileName};
    }
    return {};
}

// Needs a StopCatcher alive. Runs the steps; the stop they came to, with the pending error
// cleared, or none when they ran to their end.
inline std::optional<Stopped> RunStopping(const std::function<void()>& run)
{
    try {
        run();
    } catch (const Stopped& stop) {
        TakeIoError();
        return stop;
    }
    return std::nullopt;
}

}  // namespace telvara::test

// The statement must stop the program (StopCatcher alive) with the code on the file.
// The pending error is cleared afterwards so that the test can go on.
#define EXPECT_STOPS(statement, expectedCode, expectedFile)                                 \
    do {                                                                                     \
        try {                                                                                \
            statement;                                                                       \
            ADD_FAILURE() << "expected a stop from: " #statement;                           \
        } catch (const ::telvara::test::Stopped& stop_) {                                    \
            EXPECT_EQ(stop_.code, (expectedCode)) << #statement;                             \
            EXPECT_EQ(stop_.fileName, (expectedFile)) << #statement;                         \
        }                                                                                    \
        ::telvara::TakeIoError();                                                            \
    } while (0)
