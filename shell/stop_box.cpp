/*
 * Builds the stop message piece by piece, then blocks in a modal box until it is dismissed.
 */
#include "stop_box.h"

#include "cp1252.h"

#include <QMessageBox>

namespace telvara {

void ShowStopBox(const StopReport& report)
{
    QString text = QStringLiteral("Telvara has to stop: error %1").arg(report.code);
    if (!report.fileName.empty()) {
        text += QStringLiteral(" on %1").arg(QString::fromStdString(report.fileName));
    }
    text += QStringLiteral(".\n\n%1").arg(QString::fromLocal8Bit(report.description.c_str()));
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Telvara"), text, QMessageBox::Ok);
    // Without this, Qt guesses the format, and a description containing tags could be rendered as
    // rich text.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

}  // namespace telvara
