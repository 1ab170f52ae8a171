#pragma once

#include <QString>

class QWidget;

namespace telvara::test {

// Where a bordered field's text lies against its frame, from the field's own picture in
// device pixels: the innermost rows of the frame's top and bottom lines, and the first and
// last rows of text.
struct FrameRows {
    int frameTop = -1;
    int frameBottom = -1;
    int textTop = -1;
    int textBottom = -1;

    // The text lies wholly between the frame's two lines, a row of background at least
    // between it and each.
    bool TextInside() const
    {
        return frameTop >= 0 && frameBottom > frameTop && textTop > frameTop + 1 && textBottom >= 0 &&
               textBottom < frameBottom - 1;
    }
    QString Describe() const;
};

// The frame's lines are the rows dark across most of the field's width; text rows have
// dark pixels away from the left and right edges.
FrameRows RowsOf(QWidget& field);

}  // namespace telvara::test
