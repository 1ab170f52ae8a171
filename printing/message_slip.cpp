/*
 * Paints message records as paper slips, two to a page with a dashed cut line between them. The
 * page is split into two halves, and each slip is laid out from the top down by adding up the
 * heights that the drawing helpers return, while its footer is placed up from the bottom edge; the
 * message text gets the space between. Sizes are given in millimetres and points and turned into
 * device dots by a helper made for each slip, so the layout is the same at any resolution. Texts
 * that would not fit are set in a smaller font.
 */
#include "message_slip.h"

#include "cp1252.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>
#include <QTextOption>

#include <algorithm>
#include <array>

namespace telvara {
namespace {

// Sizes in points and millimetres: the caller and number are read from across a desk,
// the rest at body size.
constexpr double kBodyPoints = 11;
constexpr double kLargePoints = 22;
constexpr double kUrgentPoints = 14;
constexpr double kPaddingMm = 5;
constexpr double kGapMm = 2.5;
constexpr double kTickBoxMm = 4.5;
// Taller than the 4.5 mm box by 3 mm, which leaves 1.5 mm free above and below it.
constexpr double kTickRowMm = 7.5;
constexpr double kTextPaddingMm = 2;
// Between the two slips of a page, half of it on each side of the cut line.
constexpr double kCutGapMm = 8;
constexpr double kPageMarginMm = 10;

// Wraps the slip's painter with unit conversion, fonts and the drawing of each kind of field. It
// does not own the painter, and its methods change the pen, brush and font without putting them
// back; DrawMessageSlip saves and restores them around the whole slip.
class SlipPen {
public:
    // An inch is 25.4 mm, so at 1200 dots per inch a millimetre is about 47.2 dots. The vertical
    // resolution serves for both directions.
    explicit SlipPen(QPainter& painter) : painter_(painter), dotsPerMm_(painter.device()->logicalDpiY() / 25.4) {}

    double Mm(double mm) const { return mm * dotsPerMm_; }

    QFont Font(double points, bool bold) const
    {
        QFont font(QStringLiteral("Sans Serif"));
        // Lets Qt choose another sans serif font where no family has this name.
        font.setStyleHint(QFont::SansSerif);
        font.setPointSizeF(points);
        font.setBold(bold);
        return font;
    }

    // Measured for the painter's device: the screen's metrics would give widths and heights in the
    // wrong dots.
    QFontMetricsF Metrics(const QFont& font) const { return QFontMetricsF(font, painter_.device()); }

    // The font at the size, made smaller when the one line would not fit the width.
    QFont FittedFont(const QString& text, double points, bool bold, double width) const
    {
        const QFont font = Font(points, bold);
        const double advance = Metrics(font).horizontalAdvance(text);
        // Scaled by the ratio of the widths, less 2% because glyph widths do not shrink quite
        // evenly. A 22 point text 600 dots wide in a width of 400 gets 22 * 400 / 600 * 0.98,
        // about 14.4 points. The floor of 1 keeps the size valid when hardly any width is left.
        return advance <= width ? font : Font(std::max(1.0, points * width / advance * 0.98), bold);
    }

    // A label at body size and its value on the same baseline after it; the height used.
    double Labelled(QPointF at, double width, const QString& label, const QString& value, double valuePoints)
    {
        const QFont labelFont = Font(kBodyPoints, false);
        const double labelWidth = Metrics(labelFont).horizontalAdvance(label) + Mm(2);
        const QFont valueFont = FittedFont(value, valuePoints, true, width - labelWidth);
        const QFontMetricsF labelMetrics = Metrics(labelFont);
        const QFontMetricsF valueMetrics = Metrics(valueFont);
        // The taller of the two fonts sets the baseline, so a large value does not rise above the
        // given top and the small label still lines up with it.
        const double ascent = std::max(labelMetrics.ascent(), valueMetrics.ascent());
        const double baseline = at.y() + ascent;
        painter_.setFont(labelFont);
        painter_.drawText(QPointF(at.x(), baseline), label);
        painter_.setFont(valueFont);
        painter_.drawText(QPointF(at.x() + labelWidth, baseline), SingleLine(value));
        // The deepest descent counts as well, so the next field starts below both texts.
        return ascent + std::max(labelMetrics.descent(), valueMetrics.descent());
    }

    // A label at body size with its value large on the line below; the height used.
    double Stacked(QPointF at, double width, const QString& label, const QString& value, double valuePoints)
    {
        const QFont labelFont = Font(kBodyPoints, false);
        const QFontMetricsF labelMetrics = Metrics(labelFont);
        painter_.setFont(labelFont);
        // Text drawn at a point stands with its baseline there, hence the ascent added to the top.
        painter_.drawText(QPointF(at.x(), at.y() + labelMetrics.ascent()), label);
        const QFont valueFont = FittedFont(value, valuePoints, true, width);
        const QFontMetricsF valueMetrics = Metrics(valueFont);
        const double top = at.y() + labelMetrics.height();
        painter_.setFont(valueFont);
        painter_.drawText(QPointF(at.x(), top + valueMetrics.ascent()), SingleLine(value));
        return labelMetrics.height() + valueMetrics.height();
    }

    // One tick box with its label; URGENT! is larger and bold, and white on black when ticked.
    void TickBox(QPointF at, double width, const QString& label, bool ticked, bool urgent)
    {
        const double box = Mm(kTickBoxMm);
        // Centred in the height of the row, as the label beside it is.
        const QRectF square(at.x(), at.y() + (Mm(kTickRowMm) - box) / 2, box, box);
        painter_.setPen(QPen(Qt::black, Mm(0.35)));
        painter_.setBrush(Qt::NoBrush);
        painter_.drawRect(square);
        if (ticked) {
            painter_.setFont(Font(kBodyPoints, true));
            painter_.drawText(square, Qt::AlignCenter, QStringLiteral("X"));
        }
        const QFont font = Font(urgent ? kUrgentPoints : kBodyPoints, urgent);
        const QFontMetricsF metrics = Metrics(font);
        const QRectF labelBox(square.right() + Mm(2), at.y(), width - box - Mm(2), Mm(kTickRowMm));
        painter_.setFont(font);
        if (urgent && ticked) {
            // As wide as the label plus 3 mm, so the centred text has 1.5 mm of black on either
            // side.
            const QRectF banner(labelBox.left(), labelBox.top(), metrics.horizontalAdvance(label) + Mm(3),
                                labelBox.height());
            painter_.fillRect(banner, Qt::black);
            painter_.setPen(Qt::white);
            painter_.drawText(banner, Qt::AlignCenter, label);
            // Back to black, or what is drawn next with the same pen, such as the heading of the
            // message text, would be white on white.
            painter_.setPen(Qt::black);
            return;
        }
        painter_.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter, label);
    }

    // The message text in its frame, wrapped at words (or anywhere in a word too long for
    // a line), made smaller until it fits.
    void MessageText(const QRectF& frame, const QString& text)
    {
        painter_.setPen(QPen(Qt::black, Mm(0.25)));
        // Drawn as an outline because the brush is still the empty one set for the slip and its
        // tick boxes.
        painter_.drawRect(frame);
        const QRectF inside = frame.adjusted(Mm(kTextPaddingMm), Mm(kTextPaddingMm), -Mm(kTextPaddingMm),
                                             -Mm(kTextPaddingMm));
        QTextOption option(Qt::AlignLeft | Qt::AlignTop);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        double points = kBodyPoints;
        painter_.setFont(Font(points, false));
        // Measured again at each size, as a smaller font also changes where the lines wrap. From
        // 11 points down in halves, the loop ends after at most 20 steps, whatever the text.
        while (points > 1 && painter_.boundingRect(inside, text, option).height() > inside.height()) {
            points -= 0.5;
            painter_.setFont(Font(points, false));
        }
        painter_.drawText(inside, text, option);
    }

private:
    // Text drawn at a point is a single line, so a line feed in a stored field becomes a blank.
    static QString SingleLine(QString text) { return text.replace(QLatin1Char('\n'), QLatin1Char(' ')); }

    QPainter& painter_;
    double dotsPerMm_;
};

QString Shown(const std::string& bytes)
{
    return ui::FromCp1252(bytes);
}

// As the reader's text display shows it: a stored CR LF is one line break.
QString ShownText(const std::string& bytes)
{
    return ui::FromCp1252(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace

void DrawMessageSlip(QPainter& painter, const QRectF& area, const MessageRecord& message)
{
    // Paired with the restore at the end, so the caller's pen, brush and font are as before.
    painter.save();
    SlipPen pen(painter);
    painter.setPen(QPen(Qt::black, pen.Mm(0.5)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(area, pen.Mm(2), pen.Mm(2));
    const QRectF inside = area.adjusted(pen.Mm(kPaddingMm), pen.Mm(kPaddingMm), -pen.Mm(kPaddingMm),
                                        -pen.Mm(kPaddingMm));
    const double width = inside.width();
    const double left = inside.left();
    // The running top edge of the next field: each helper returns the height it used, which is
    // added here.
    double y = inside.top();

    y += pen.Labelled({left, y}, width, QStringLiteral("For:"), Shown(message.ForUser()), kBodyPoints + 2);
    y += pen.Mm(kGapMm);
    y += pen.Stacked({left, y}, width, QStringLiteral("Caller:"), Shown(message.CallerName()), kLargePoints);
    y += pen.Stacked({left, y}, width, QStringLiteral("Number:"), Shown(message.Phone()), kLargePoints);
    y += pen.Mm(kGapMm);

    // Two rows of two, read row by row in the order of the entry dialog.
    const std::array<std::pair<QString, bool>, 4> flags = {{
        {QStringLiteral("Returning Your Call"), message.ReturnedCall() == 1},
        {QStringLiteral("Please Call"), message.PleaseCall() == 1},
        {QStringLiteral("Will Call Again"), message.WillCallAgain() == 1},
        {QStringLiteral("URGENT!"), message.Urgent() == 1},
    }};
    // Entries 0 and 1 fill the first row, 2 and 3 the second. URGENT! is picked out by its
    // position, 3, so it must stay last in the array.
    for (std::size_t i = 0; i < flags.size(); ++i) {
        const double column = (i % 2) * width / 2;
        const double row = static_cast<double>(i / 2) * pen.Mm(kTickRowMm);
        pen.TickBox({left + column, y + row}, width / 2, flags[i].first, flags[i].second, i == 3);
    }
    // Two rows of 7.5 mm and the gap: 17.5 mm in all.
    y += 2 * pen.Mm(kTickRowMm) + pen.Mm(kGapMm);

    // Bold, as Labelled draws the footer's values in bold; the room kept for the footer must match
    // them.
    const QFontMetricsF body = pen.Metrics(pen.Font(kBodyPoints, true));
    const double footer = 2 * body.height() + pen.Mm(kGapMm);
    painter.setFont(pen.Font(kBodyPoints, false));
    painter.drawText(QPointF(left, y + body.ascent()), QStringLiteral("Message:"));
    y += body.height() + pen.Mm(1);
    // The frame takes the height left between the heading and the footer, so a taller upper part
    // makes it smaller.
    pen.MessageText(QRectF(left, y, width, inside.bottom() - footer - y), ShownText(message.Text()));

    // Starts again from the bottom edge, so the footer stands at the same place on each slip
    // however tall the fields above are.
    y = inside.bottom() - 2 * body.height();
    y += pen.Labelled({left, y}, width, QStringLiteral("Posted By:"), Shown(message.PostedBy()), kBodyPoints);
    // Time and Date share the last line, half the width each, so neither height is added.
    pen.Labelled({left, y}, width / 2, QStringLiteral("Time:"), Shown(message.Time()), kBodyPoints);
    pen.Labelled({left + width / 2, y}, width / 2, QStringLiteral("Date:"), Shown(message.Date()), kBodyPoints);
    painter.restore();
}

bool PaintSlips(QPagedPaintDevice& device, std::span<const MessageRecord> messages)
{
    // Set before the painter begins, so that the first page already has these margins.
    device.setPageMargins(QMarginsF(kPageMarginMm, kPageMarginMm, kPageMarginMm, kPageMarginMm),
                          QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&device)) {
        return false;
    }
    const double dotsPerMm = device.logicalDpiY() / 25.4;
    // Half of the 8 mm: each slip ends 4 mm from the cut line.
    const double gap = kCutGapMm * dotsPerMm / 2;
    // The area inside the margins. On A4 it is 190 by 277 mm, so the middle is at 138.5 mm and
    // each slip is 134.5 mm high.
    const QRectF page(0, 0, device.width(), device.height());
    const double middle = page.height() / 2;
    const QRectF top(page.left(), page.top(), page.width(), middle - gap);
    const QRectF bottom(page.left(), middle + gap, page.width(), page.bottom() - middle - gap);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        // A new page starts before the third, fifth and later odd slips, not after a full page, so
        // no blank page follows the last one. Five messages take three pages, the last with its
        // top half used.
        if (i > 0 && i % 2 == 0) {
            device.newPage();
        }
        if (i % 2 == 0) {
            DrawMessageSlip(painter, top, messages[i]);
            continue;
        }
        // The line to cut the sheet along, once both halves are used.
        painter.setPen(QPen(Qt::gray, 0.3 * dotsPerMm, Qt::DashLine));
        painter.drawLine(QPointF(page.left(), middle), QPointF(page.right(), middle));
        DrawMessageSlip(painter, bottom, messages[i]);
    }
    return painter.end();
}

}  // namespace telvara
