#pragma once
// The number strip of the test screen (fgdlift): one row, the fixed cell "№" and then the cell of
// each position. Every cell is wide enough for the widest number of the strip; the position on
// screen is framed and bold; an answered one stands on a dark green ground in white with a tick
// in its corner, so that it is told by the sign as well as by the colour.
#include <QColor>
#include <QString>

class QTableWidget;

namespace exam::strip {

// Data of a position's cell: its question has an answer record; it is the position on screen.
inline constexpr int kAnsweredRole = Qt::UserRole + 1;
inline constexpr int kShownRole = Qt::UserRole + 2;

// An answered cell's ground and text (white on it: a contrast of 6.6 to 1, and the ground
// against the white of an open cell the same).
inline QColor answeredGround() { return QColor(30, 107, 46); }
inline QColor answeredText() { return QColor(255, 255, 255); }
// The tool tip of an answered cell.
inline QString answeredTip() { return QStringLiteral("Ответ записан"); }

// The strip's drawing of its cells (once, when the strip is made).
void install(QTableWidget* t);
// "№" and the numbers 1 … count. A cell is as wide as the design's (cellWidth, fixedWidth for
// "№") when they all fit in maxWidth, narrower down to its widest number when they do not, and
// the strip as wide as its cells (maxWidth at most: more scroll); the row fills its height.
void fill(QTableWidget* t, int count, int maxWidth, int cellWidth, int fixedWidth);
// The cell of an answered position (it never turns back), and of the position on screen.
void markAnswered(QTableWidget* t, int position);
void markShown(QTableWidget* t, int position);
// The narrowest cell that shows the number whole, in the strip's font (bold, as the position on
// screen is).
int numberWidth(const QTableWidget* t, const QString& number);

}  // namespace exam::strip
