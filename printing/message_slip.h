#pragma once

#include "records.h"

#include <QRectF>

#include <span>

class QPagedPaintDevice;
class QPainter;

namespace telvara {

// Draws one message as the slip left on the desk of whoever was out, filling the
// rectangle (half a page): For, the caller and number large, the four tick boxes, the
// text with its line breaks, Posted By, Time and Date. Texts are the stored bytes shown
// as a reader shows them; a text too long for its box is set smaller until it fits.
void DrawMessageSlip(QPainter& painter, const QRectF& area, const MessageRecord& message);

// Paints the messages two slips to a page, top half first, onto a printer or PDF writer
// whose page is already chosen. False when the device cannot be painted on.
bool PaintSlips(QPagedPaintDevice& device, std::span<const MessageRecord> messages);

}  // namespace telvara
