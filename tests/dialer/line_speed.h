#pragma once

namespace telvara::test {

// The line's speeds as the system holds them, custom ones included (which the classic
// termios calls show only as "other"); 0 when they cannot be read.
struct LineSpeeds {
    unsigned input = 0;
    unsigned output = 0;
};
LineSpeeds ReadLineSpeeds(int descriptor);

}  // namespace telvara::test
