#include "exam/screen/strip.h"

#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>

namespace exam::strip {

namespace {

QFont boldOf(const QFont& f) {
    QFont b = f;
    b.setBold(true);
    return b;
}

// Draws a cell: its ground, its number in the middle (bold when on screen), the tick of an
// answered one, the frame of the one on screen, and a dotted line inside the cell that has the
// keyboard's focus.
class Cells final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& ix) const override {
        const bool fixed = ix.column() == 0;
        const bool answered = !fixed && ix.data(kAnsweredRole).toBool();
        const bool shown = !fixed && ix.data(kShownRole).toBool();
        const QVariant ground = ix.data(Qt::BackgroundRole);
        const QVariant ink = ix.data(Qt::ForegroundRole);
        const QColor back = ground.isValid() ? ground.value<QBrush>().color() : opt.palette.color(QPalette::Base);
        const QColor text = ink.isValid() ? ink.value<QBrush>().color() : opt.palette.color(QPalette::Text);
        const QRect r = opt.rect;
        p->save();
        p->fillRect(r, back);
        p->setFont(shown ? boldOf(opt.font) : opt.font);
        p->setPen(text);
        p->drawText(r, Qt::AlignCenter, ix.data(Qt::DisplayRole).toString());
        p->setRenderHint(QPainter::Antialiasing);
        if (answered) {
            // A tick in the top right corner, in the room right of the number where there is any.
            const int room = (r.width() - QFontMetrics(p->font()).horizontalAdvance(ix.data().toString())) / 2 - 2;
            const int s = qMax(5, qMin(r.height() / 3, room));
            const QRectF box(r.right() - s - 2, r.top() + 2, s, s * 0.8);
            QPainterPath tick;
            tick.moveTo(box.left(), box.top() + box.height() * 0.55);
            tick.lineTo(box.left() + box.width() * 0.38, box.bottom());
            tick.lineTo(box.right(), box.top());
            p->setPen(QPen(text, qMax(2.0, s / 5.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p->drawPath(tick);
        }
        if (shown) {
            const int w = qMax(2, r.height() / 14);
            p->setRenderHint(QPainter::Antialiasing, false);
            p->setPen(QPen(text, w, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            p->setBrush(Qt::NoBrush);
            const qreal h = w / 2.0 + 1;
            p->drawRect(QRectF(r).adjusted(h, h, -h - 1, -h - 1));
        }
        if (opt.state & QStyle::State_HasFocus) {
            const int in = qMax(3, r.height() / 8);
            p->setRenderHint(QPainter::Antialiasing, false);
            p->setPen(QPen(text, 1, Qt::DotLine));
            p->setBrush(Qt::NoBrush);
            p->drawRect(r.adjusted(in, in, -in - 1, -in - 1));
        }
        p->restore();
    }
};

}  // namespace

void install(QTableWidget* t) { t->setItemDelegate(new Cells(t)); }

int numberWidth(const QTableWidget* t, const QString& number) {
    const QFontMetrics fm(boldOf(t->font()));
    // Half a character on either side keeps the number clear of the frame of the position on
    // screen.
    return fm.horizontalAdvance(number) + fm.averageCharWidth();
}

void fill(QTableWidget* t, int count, int maxWidth, int cellWidth, int fixedWidth) {
    t->setUpdatesEnabled(false);
    t->clear();
    t->setRowCount(1);
    t->setColumnCount(count + 1);
    auto* fixedItem = new QTableWidgetItem(QStringLiteral("№"));
    fixedItem->setFlags(Qt::ItemIsEnabled);
    fixedItem->setBackground(t->palette().button());
    fixedItem->setTextAlignment(Qt::AlignCenter);
    t->setItem(0, 0, fixedItem);
    // Every digit is measured: the widest number is that many of the widest digit.
    int digit = 0;
    for (char c = '0'; c <= '9'; ++c) digit = qMax(digit, numberWidth(t, QString(QLatin1Char(c))));
    const int digits = int(QString::number(qMax(1, count)).size());
    const int zero = numberWidth(t, QString());
    const int need = zero + digits * (digit - zero);
    const int fixedW = qMax(fixedWidth, numberWidth(t, QStringLiteral("№")));
    const int frame = 2 * t->frameWidth();
    const int share = count > 0 ? (maxWidth - frame - fixedW) / count : cellWidth;
    const int cell = qMax(need, qMin(cellWidth, share));
    t->setColumnWidth(0, fixedW);
    for (int p = 1; p <= count; ++p) {
        auto* it = new QTableWidgetItem(QString::number(p));
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        it->setTextAlignment(Qt::AlignCenter);
        t->setItem(0, p, it);
        t->setColumnWidth(p, cell);
    }
    const int total = frame + fixedW + count * cell;
    t->resize(qMin(maxWidth, total), t->height());
    int h = t->height() - frame;
    if (total > maxWidth) h -= t->horizontalScrollBar()->sizeHint().height();
    t->setRowHeight(0, qMax(h, t->fontMetrics().height() + 2));
    t->setUpdatesEnabled(true);
}

void markAnswered(QTableWidget* t, int position) {
    QTableWidgetItem* it = t->item(0, position);
    if (!it || position < 1) return;
    it->setData(kAnsweredRole, true);
    it->setBackground(answeredGround());
    it->setForeground(answeredText());
    it->setToolTip(answeredTip());
}

void markShown(QTableWidget* t, int position) {
    // The cell marked before is kept on the strip, so that a move touches two cells.
    const char* const kLast = "zv_shown";
    if (QTableWidgetItem* before = t->item(0, t->property(kLast).toInt()); before && t->property(kLast).toInt() > 0)
        before->setData(kShownRole, false);
    QTableWidgetItem* it = position >= 1 ? t->item(0, position) : nullptr;
    if (it) it->setData(kShownRole, true);
    t->setProperty(kLast, it ? position : 0);
}

}  // namespace exam::strip
