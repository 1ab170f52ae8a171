// Kept apart: the kernel's termios2 header clashes with the C library's <termios.h>.
#include "line_speed.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int descriptor, unsigned long request, ...);

namespace telvara::test {

LineSpeeds ReadLineSpeeds(int descriptor)
{
    struct termios2 line {};
    if (ioctl(descriptor, TCGETS2, &line) != 0) {
        return {};
    }
    return {line.c_ispeed, line.c_ospeed};
}

}  // namespace telvara::test
