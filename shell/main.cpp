#include "message_app.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    telvara::MessageApp app(QStringLiteral("mess"));
    return app.Run();
}
