// The controls of the test screen at their design places (twips), and the row below the question.
#include "engine/screen/frmtest.h"
#include "ui/objectcontainer.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>

using platform::tw;

namespace {

// Takes design twips; tw() converts each number, so a caller must not pass pixels.
void place(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(tw(left), tw(top), tw(width), tw(height));
}

// Counts from 0: ("Opt1", 3) gives "Opt1_3".
QString indexed(const QString& name, int i) { return name + QLatin1Char('_') + QString::number(i); }

// A 3-D panel: a sunken frame around word-wrapped text.
void makeSunken(QLabel* l) {
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setLineWidth(1);
    l->setMargin(2);
}

}  // namespace

QLabel* frmtest::makeLabel(const QString& name, const QString& text, QWidget* parent, int left, int top, int width,
                           int height, bool wrap) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setWordWrap(wrap);
    // Left to itself, QLabel guesses the format and would render a text such as "<b>" as markup;
    // plain text shows it as typed.
    l->setTextFormat(Qt::PlainText);
    place(l, left, top, width, height);
    return l;
}

// A panel always wraps; callers that need a single line switch this off afterwards, as the two
// countdown labels do.
QLabel* frmtest::makePanel(const QString& name, QWidget* parent, int left, int top, int width, int height) {
    QLabel* l = makeLabel(name, QString(), parent, left, top, width, height, true);
    makeSunken(l);
    return l;
}

// Builds the controls in a binding order: pole_ first, since nearly everything hangs on it, then
// the question, the answer controls by kind and the bottom row, whose places are recorded before
// layoutBottom() uses them. Qt parents own the widgets, so the member lists hold plain pointers.
void frmtest::buildControls() {
    // Menu bar: the test menu, a title of 64 blanks, then the hint of the question on screen.
    QMenu* mnutesttest = menuBar()->addMenu(QStringLiteral("Тест"));
    mnutesttest->setObjectName(QStringLiteral("mnutesttest"));
    mnutestexit = mnutesttest->addAction(QStringLiteral("Прервать тест"));
    mnutestexit->setObjectName(QStringLiteral("mnutestexit"));
    mnuprobel = menuBar()->addAction(QString(64, QLatin1Char(' ')));
    mnuprobel->setObjectName(QStringLiteral("mnuprobel"));
    mnupodskazka = menuBar()->addAction(QString());
    mnupodskazka->setObjectName(QStringLiteral("mnupodskazka"));

    area_ = new QScrollArea(this);
    area_->setObjectName(QStringLiteral("scrollvopros"));
    area_->setFrameShape(QFrame::NoFrame);
    // The scroll area must not resize pole_: layoutBottom() sets its size, and the area scrolls
    // when that size exceeds the window.
    area_->setWidgetResizable(false);
    area_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Created without a parent because setWidget() takes ownership.
    pole_ = new QWidget;
    pole_->setObjectName(QStringLiteral("pole"));
    area_->setWidget(pole_);
    setCentralWidget(area_);

    // The question: text (Courier New 9.75 pt), picture, object container.
    Lblvopros = makeLabel(QStringLiteral("Lblvopros"), QString(), pole_, 120, 120, 9240, 255, true);
    QFont courier(QStringLiteral("Courier New"));
    // If Courier New is not installed, the hint makes Qt prefer another typewriter face.
    courier.setStyleHint(QFont::TypeWriter);
    courier.setPointSizeF(9.75);
    Lblvopros->setFont(courier);
    // The picture and the object container start at the same corner as the question's text and are
    // hidden until shown elsewhere.
    Imagevopros = new QLabel(pole_);
    Imagevopros->setObjectName(QStringLiteral("Imagevopros"));
    place(Imagevopros, 120, 120, 255, 255);
    Imagevopros->hide();
    OLEvopros = new platform::ObjectContainer(s_.documents, pole_);
    OLEvopros->setObjectName(QStringLiteral("OLEvopros"));
    OLEvopros->move(tw(120), tw(120));
    OLEvopros->hide();

    // Kind 1: option buttons and their texts.
    for (int i = 0; i < 8; ++i) {
        // Radio buttons with the same parent exclude one another in Qt, so choosing one clears the
        // rest without further code. The rows are 300 twips apart: button 0 stands at 600, button
        // 7 at 2700.
        auto* o = new QRadioButton(pole_);
        o->setObjectName(indexed(QStringLiteral("Opt1"), i));
        place(o, 120, 600 + 300 * i, 255, 255);
        Opt1 << o;
        QLabel* l = makeLabel(indexed(QStringLiteral("Lbltip1alotvet"), i), QString(), pole_, 420, 600 + 300 * i, 8985,
                              195, true);
        // The text is a label apart from its button, so a click on it does not reach the button;
        // the filter lets this window see the label's events.
        l->installEventFilter(this);
        Lbltip1alotvet << l;
    }
    // Kind 2: check boxes and their texts.
    for (int i = 0; i < 9; ++i) {
        // Nine boxes match the columns al1 to al9 of the answer record; unlike option buttons they
        // can be chosen together.
        auto* c = new QCheckBox(pole_);
        c->setObjectName(indexed(QStringLiteral("Chk1"), i));
        place(c, 120, 600 + 300 * i, 255, 255);
        Chk1 << c;
        QLabel* l = makeLabel(indexed(QStringLiteral("lbltip2alotvet"), i), QString(), pole_, 420, 600 + 300 * i, 8985,
                              195, true);
        l->installEventFilter(this);
        lbltip2alotvet << l;
    }
    // Kind 3: prompt and text box.
    lbltip3vvedite = makeLabel(QStringLiteral("lbltip3vvedite"), QStringLiteral("Введите Ваш ответ:"), pole_, 120, 600,
                               3000, 195, true);
    txttip3otvet = new QLineEdit(pole_);
    txttip3otvet->setObjectName(QStringLiteral("txttip3otvet"));
    place(txttip3otvet, 120, 900, 9375, 375);

    // Kind 4: left column (numbers, panels), right column (letters, panels), the answer strip.
    for (int i = 0; i < 5; ++i) {
        // The number shown counts from 1 while the object name counts from 0: lbltip4almetka_0
        // shows "1.".
        lbltip4almetka << makeLabel(indexed(QStringLiteral("lbltip4almetka"), i),
                                    QString::number(i + 1) + QLatin1Char('.'), pole_, 120, 600 + 400 * i, 255, 195,
                                    false);
        lbltip4alotvet << makePanel(indexed(QStringLiteral("lbltip4alotvet"), i), pole_, 420, 600 + 400 * i, 3345, 255);
    }
    static const char16_t* const letters[6] = {u"а)", u"б)", u"в)", u"г)", u"д)", u"е)"};
    // Six entries face the five on the left, so at least one on the right stays without a partner
    // if none is used twice.
    for (int i = 0; i < 6; ++i) {
        lbltip4sometka << makeLabel(indexed(QStringLiteral("lbltip4sometka"), i), QString::fromUtf16(letters[i]), pole_,
                                    3930, 600 + 400 * i, 375, 195, false);
        lbltip4soot << makePanel(indexed(QStringLiteral("lbltip4soot"), i), pole_, 4350, 600 + 400 * i, 5025, 255);
    }
    // The strip is a parent of its own: the places of its labels and lists are relative to it, and
    // they move and hide with it.
    Pictip4 = new QWidget(pole_);
    Pictip4->setObjectName(QStringLiteral("Pictip4"));
    place(Pictip4, 240, 3000, 9255, 495);
    lbltip4vvedite = makeLabel(QStringLiteral("lbltip4vvedite"), QStringLiteral("Ответы(буквы):"), Pictip4, 0, 120,
                               1695, 255, false);
    for (int i = 0; i < 5; ++i) {
        lbltip4otvet << makeLabel(indexed(QStringLiteral("lbltip4otvet"), i), QStringLiteral("для %1:").arg(i + 1),
                                  Pictip4, 1800 + 1440 * i, 120, 675, 255, false);
        auto* cb = new QComboBox(Pictip4);
        cb->setObjectName(indexed(QStringLiteral("Cbotip4otvet"), i));
        cb->setEditable(true);
        // Text typed into the list stays in its edit field and is not added as an item. The same
        // holds for the lists of kind 5.
        cb->setInsertPolicy(QComboBox::NoInsert);
        // A step of 1440 twips holds a caption and its list: for i = 0 the caption runs from 1800
        // to 2475 and the list from 2520 to 3135; the last list ends at 8895, inside the strip's
        // 9255.
        place(cb, 2520 + 1440 * i, 60, 615, 375);
        Cbotip4otvet << cb;
    }

    // Kind 5: item numbers and texts, the answer strip with its lists and separators.
    for (int i = 0; i < 9; ++i) {
        lbltip5almetka << makeLabel(indexed(QStringLiteral("lbltip5almetka"), i),
                                    QString::number(i + 1) + QLatin1Char('.'), pole_, 120, 600 + 300 * i, 255, 195,
                                    false);
        lbltip5alotvet << makeLabel(indexed(QStringLiteral("lbltip5alotvet"), i), QString(), pole_, 420, 600 + 300 * i,
                                    8955, 195, true);
    }
    Pictip5 = new QWidget(pole_);
    Pictip5->setObjectName(QStringLiteral("Pictip5"));
    place(Pictip5, 0, 3600, 9015, 735);
    lbltip5vvedite =
        makeLabel(QStringLiteral("lbltip5vvedite"),
                  QStringLiteral("Введите ответ(последовательность), возможно не нужно заполнять до конца :"), Pictip5,
                  120, 0, 8895, 255, false);
    for (int i = 0; i < 9; ++i) {
        auto* cb = new QComboBox(Pictip5);
        cb->setObjectName(indexed(QStringLiteral("cbotip5otvet"), i));
        cb->setEditable(true);
        cb->setInsertPolicy(QComboBox::NoInsert);
        // A step of 720 twips holds a list and its separator: list 0 starts at 120, its separator
        // ends at 840, and there list 1 starts.
        place(cb, 120 + 720 * i, 360, 615, 375);
        cbotip5otvet << cb;
        lbltip5otvet << makeLabel(indexed(QStringLiteral("lbltip5otvet"), i), QStringLiteral(" ,"), Pictip5,
                                  720 + 720 * i, 480, 120, 255, false);
    }

    // The row below the question.
    cmdrecnext = new QPushButton(QStringLiteral("Запись ответа"), pole_);
    cmdrecnext->setObjectName(QStringLiteral("cmdrecnext"));
    cmdrecnext->setDefault(true);
    // The places in this row are starting points: layoutBottom() moves the whole row by one
    // distance, so what matters is how the controls stand to one another.
    place(cmdrecnext, 120, 6300, 1935, 375);
    fgdlift = new QTableWidget(pole_);
    fgdlift->setObjectName(QStringLiteral("fgdlift"));
    place(fgdlift, 3600, 5680, 3975, 515);
    fgdlift->horizontalHeader()->hide();
    fgdlift->verticalHeader()->hide();
    fgdlift->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fgdlift->setSelectionMode(QAbstractItemView::SingleSelection);
    fgdlift->setSelectionBehavior(QAbstractItemView::SelectItems);
    fgdlift->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fgdlift->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Tab leaves the table for the next control instead of walking through the cells.
    fgdlift->setTabKeyNavigation(false);
    fgdlift->setWordWrap(false);
    // Qt refuses sections below the header's minimum, which depends on the style; 1 lets rows and
    // columns be made as small as this low table needs.
    fgdlift->verticalHeader()->setMinimumSectionSize(1);
    fgdlift->horizontalHeader()->setMinimumSectionSize(1);
    fgdlift->hide();

    QFont courierButtons(QStringLiteral("Courier New"));
    courierButtons.setStyleHint(QFont::TypeWriter);
    courierButtons.setBold(true);
    cmdprevious = new QPushButton(QStringLiteral("<"), pole_);
    cmdprevious->setObjectName(QStringLiteral("cmdprevious"));
    cmdprevious->setFont(courierButtons);
    cmdprevious->setAutoDefault(true);
    place(cmdprevious, 7680, 5680, 495, 255);
    cmdprevious->hide();
    Cmdnext = new QPushButton(QStringLiteral(">"), pole_);
    Cmdnext->setObjectName(QStringLiteral("Cmdnext"));
    Cmdnext->setFont(courierButtons);
    Cmdnext->setAutoDefault(true);
    place(Cmdnext, 8640, 5680, 495, 255);
    Cmdnext->hide();

    lblindvopros = makeLabel(QStringLiteral("lblindvopros"), QString(), pole_, 7680, 5960, 1815, 255, false);
    lbllimscen = makePanel(QStringLiteral("lbllimscen"), pole_, 1320, 5960, 2175, 255);
    // Undoes the wrapping set by makePanel(), so that the countdown stays on one line.
    lbllimscen->setWordWrap(false);
    lbllimscen->setAlignment(Qt::AlignCenter);
    lbllimscen->hide();
    lbllimvopr = makePanel(QStringLiteral("lbllimvopr"), pole_, 2400, 5680, 1095, 255);
    lbllimvopr->setWordWrap(false);
    lbllimvopr->setAlignment(Qt::AlignCenter);
    lbllimvopr->hide();
    lblindikator = makeLabel(QStringLiteral("lblindikator"), QString(), pole_, 3600, 6240, 3975, 435, false);
    lblindikator->setAlignment(Qt::AlignCenter);
    {
        QFont f = lblindikator->font();
        f.setBold(true);
        // Relative to the font in use: 8 pt becomes 12 pt.
        f.setPointSizeF(f.pointSizeF() * 1.5);
        lblindikator->setFont(f);
    }
    lblindikator->hide();

    // Keeps each control with its unshifted place. layoutBottom() reckons from these places and
    // not from the current ones, so repeated calls do not add up. A control added to the row must
    // be listed here too; otherwise it counts as part of the question and pushes the row down.
    for (QWidget* w :
         {static_cast<QWidget*>(cmdrecnext), static_cast<QWidget*>(fgdlift), static_cast<QWidget*>(cmdprevious),
          static_cast<QWidget*>(Cmdnext), static_cast<QWidget*>(lblindvopros), static_cast<QWidget*>(lbllimscen),
          static_cast<QWidget*>(lbllimvopr), static_cast<QWidget*>(lblindikator)})
        bottom_.append({w, w->geometry()});

    Fratip_Visible_False();
    Fratip_Enabled_False();
    // Comes last because hidden widgets are left out of the measuring, so what is to be hidden
    // must be hidden by now.
    layoutBottom();
}

// Finds the lowest edge of the shown question and answer controls, moves the row below it by a
// common shift and fits pole_ around the result. It has to run again whenever a control above the
// row is shown, hidden or resized.
void frmtest::layoutBottom() {
    if (!pole_) return;
    // The lowest edge of the question and its answer controls.
    int bottom = 0;
    // Direct children only: a control inside a strip has coordinates relative to that strip, which
    // cannot be compared with those on pole_.
    const QList<QWidget*> children = pole_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* w : children) {
        bool inBottom = false;
        for (const auto& b : bottom_)
            if (b.first == w) inBottom = true;
        // isHidden() and not isVisible(): before the window is first shown no child is visible,
        // and the measuring would find nothing.
        if (inBottom || w->isHidden()) continue;
        // QRect::bottom() is the last row inside the rectangle: top 10 and height 20 give 29, so 1
        // is added for the edge.
        bottom = qMax(bottom, w->geometry().bottom() + 1);
    }
    int rowTop = INT_MAX;
    for (const auto& b : bottom_) rowTop = qMin(rowTop, b.second.top());
    const int gap = qRound(tw(120) * scale_);
    // In twips at scale 1, with the row's top at 5680 and a gap of 120: a question ending at 6000
    // gives a shift of 440; one ending at 4000 gives a negative number, hence 0, and the row keeps
    // its design place.
    const int shift = qMax(0, bottom + gap - rowTop);
    int right = 0, low = 0;
    for (const auto& b : bottom_) {
        // Hidden controls are moved as well, so one that is shown later already stands in line
        // with its row.
        b.first->move(b.second.left(), b.second.top() + shift);
        right = qMax(right, b.second.right() + 1);
        low = qMax(low, b.second.bottom() + 1 + shift);
    }
    // Runs after the move and takes in the question too, so that a wide picture or object can be
    // scrolled to its right edge.
    for (QWidget* w : children)
        if (!w->isHidden()) right = qMax(right, w->geometry().right() + 1);
    // The page never gets narrower than 9600 design twips, and a gap is left below the row.
    pole_->resize(qMax(right, qRound(tw(9600) * scale_)), low + gap);
}
