#include <QCoreApplication>
#include <QSerialPort>

#include <cstdio>
#include <unistd.h>

// Another program holding a serial port: opens the device named as its argument, says
// "open" or "refused" on its output, and keeps the port until its input closes.
int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        return 2;
    }
    QSerialPort port(QString::fromLocal8Bit(argv[1]));
    const bool open = port.open(QIODevice::ReadWrite);
    std::puts(open ? "open" : "refused");
    std::fflush(stdout);
    char ignored;
    while (::read(STDIN_FILENO, &ignored, 1) > 0) {
    }
    return open ? 0 : 1;
}
