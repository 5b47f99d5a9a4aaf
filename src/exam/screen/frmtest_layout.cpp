// The controls of the test screen at their design places (twips), and the row below the question.
#include "exam/screen/answerpanels.h"
#include "exam/screen/frmtest.h"
#include "exam/screen/strip.h"
#include "exam/screen/twips.h"
#include "ui/announce.h"
#include "ui/objectcontainer.h"

#include <QAction>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>

using platform::tw;

void frmtest::buildControls() {
    // Menu bar: the test menu, a title of 64 blanks, then the hint of the question on screen.
    QMenu* mnutesttest = menuBar()->addMenu(QStringLiteral("Тест"));
    mnutesttest->setObjectName(QStringLiteral("mnutesttest"));
    mnutestexit = mnutesttest->addAction(QStringLiteral("Прервать тест"));
    mnutestexit->setObjectName(QStringLiteral("mnutestexit"));
    mnuprobel = menuBar()->addAction(QString(64, QLatin1Char(' ')));
    mnuprobel->setObjectName(QStringLiteral("mnuprobel"));
    // The blanks only make room before the hint: the keyboard passes over them (a disabled item
    // of the bar is never current) and a screen reader reads no empty item that can be chosen.
    mnuprobel->setEnabled(false);
    mnupodskazka = menuBar()->addAction(QString());
    mnupodskazka->setObjectName(QStringLiteral("mnupodskazka"));

    area_ = new QScrollArea(this);
    area_->setObjectName(QStringLiteral("scrollvopros"));
    area_->setFrameShape(QFrame::NoFrame);
    area_->setWidgetResizable(false);
    area_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pole_ = new QWidget;
    pole_->setObjectName(QStringLiteral("pole"));
    area_->setWidget(pole_);
    setCentralWidget(area_);

    // The question: text (Courier New 9.75 pt), picture, object container.
    Lblvopros = twips::label(QStringLiteral("Lblvopros"), QString(), pole_, 120, 120, 9240, 255, true);
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::TypeWriter);
    courier.setPointSizeF(9.75);
    Lblvopros->setFont(courier);
    Imagevopros = new QLabel(pole_);
    Imagevopros->setObjectName(QStringLiteral("Imagevopros"));
    twips::place(Imagevopros, 120, 120, 255, 255);
    Imagevopros->hide();
    OLEvopros = new platform::ObjectContainer(s_.documents, pole_);
    OLEvopros->setObjectName(QStringLiteral("OLEvopros"));
    OLEvopros->move(tw(120), tw(120));
    OLEvopros->hide();

    // The answer panels, one per answer kind, each with its controls at their design places.
    panels_ = std::make_unique<exam::AnswerPanels>(pole_);

    // The row below the question.
    cmdrecnext = new QPushButton(QStringLiteral("Запись ответа"), pole_);
    cmdrecnext->setObjectName(QStringLiteral("cmdrecnext"));
    cmdrecnext->setDefault(true);
    twips::place(cmdrecnext, 120, 6300, 1935, 375);
    fgdlift = new QTableWidget(pole_);
    fgdlift->setObjectName(QStringLiteral("fgdlift"));
    // The strip's line of its own, below the row of the recording button, as wide as the text.
    twips::place(fgdlift, 120, 6760, kStripWidth, 515);
    exam::strip::install(fgdlift);
    fgdlift->horizontalHeader()->hide();
    fgdlift->verticalHeader()->hide();
    fgdlift->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fgdlift->setSelectionMode(QAbstractItemView::SingleSelection);
    fgdlift->setSelectionBehavior(QAbstractItemView::SelectItems);
    fgdlift->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fgdlift->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    fgdlift->setTabKeyNavigation(false);
    fgdlift->setWordWrap(false);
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
    twips::place(cmdprevious, 7680, 5680, 495, 255);
    cmdprevious->hide();
    Cmdnext = new QPushButton(QStringLiteral(">"), pole_);
    Cmdnext->setObjectName(QStringLiteral("Cmdnext"));
    Cmdnext->setFont(courierButtons);
    Cmdnext->setAutoDefault(true);
    twips::place(Cmdnext, 8640, 5680, 495, 255);
    Cmdnext->hide();

    lblindvopros = twips::label(QStringLiteral("lblindvopros"), QString(), pole_, 7680, 5960, 1815, 255, false);
    lbllimscen = twips::sunken(QStringLiteral("lbllimscen"), pole_, 1320, 5960, 2175, 255);
    lbllimscen->setWordWrap(false);
    lbllimscen->setAlignment(Qt::AlignCenter);
    lbllimscen->hide();
    lbllimvopr = twips::sunken(QStringLiteral("lbllimvopr"), pole_, 2400, 5680, 1095, 255);
    lbllimvopr->setWordWrap(false);
    lbllimvopr->setAlignment(Qt::AlignCenter);
    lbllimvopr->hide();
    lblindikator = twips::label(QStringLiteral("lblindikator"), QString(), pole_, 3600, 6240, 3975, 435, false);
    lblindikator->setAlignment(Qt::AlignCenter);
    {
        QFont f = lblindikator->font();
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 1.5);
        lblindikator->setFont(f);
    }
    lblindikator->hide();
    // The console's extension, told for a while beside the whole-test countdown.
    lblextended = twips::label(QStringLiteral("lblextended"), QString(), pole_, 120, 6240, 3400, 255, false);
    lblextended->hide();
    // The announcement line: between the countdowns and the arrows, above the verdict.
    lblannounce = twips::label(QStringLiteral("lblannounce"), QString(), pole_, 3600, 5680, 3975, 500, true);
    lblannounce->setAlignment(Qt::AlignCenter);
    lblannounce->setAutoFillBackground(true);
    {
        QPalette pal = lblannounce->palette();
        pal.setColor(QPalette::Window, QColor(0xff, 0xf4, 0xc2));      // a light yellow
        pal.setColor(QPalette::WindowText, QColor(0x1a, 0x1a, 0x1a));  // 15.9:1 on it
        lblannounce->setPalette(pal);
        QFont f = lblannounce->font();
        f.setBold(true);
        lblannounce->setFont(f);
    }
    lblannounce->hide();
    announcer_ = new platform::Announcer(*s_.clock, lblannounce);
    platform::makeAlert(lblindikator);

    for (QWidget* w :
         {static_cast<QWidget*>(cmdrecnext), static_cast<QWidget*>(fgdlift), static_cast<QWidget*>(cmdprevious),
          static_cast<QWidget*>(Cmdnext), static_cast<QWidget*>(lblindvopros), static_cast<QWidget*>(lbllimscen),
          static_cast<QWidget*>(lbllimvopr), static_cast<QWidget*>(lblindikator), static_cast<QWidget*>(lblextended),
          static_cast<QWidget*>(lblannounce)})
        bottom_.append({w, w->geometry()});

    layoutBottom();
}

void frmtest::layoutBottom() {
    if (!pole_) return;
    // The lowest edge of the question and its answer controls (each panel as large as its
    // visible controls).
    for (exam::AnswerPanel* p : panels_->all()) p->fit();
    int bottom = 0;
    const QList<QWidget*> children = pole_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* w : children) {
        bool inBottom = false;
        for (const auto& b : bottom_)
            if (b.first == w) inBottom = true;
        if (inBottom || w->isHidden()) continue;
        bottom = qMax(bottom, w->geometry().bottom() + 1);
    }
    int rowTop = INT_MAX;
    for (const auto& b : bottom_) rowTop = qMin(rowTop, b.second.top());
    const int gap = twips::toPixels(120, scale_.y);
    const int shift = qMax(0, bottom + gap - rowTop);
    int right = 0, low = 0;
    for (const auto& b : bottom_) {
        b.first->move(b.second.left(), b.second.top() + shift);
        right = qMax(right, b.second.right() + 1);
        // A hidden control of the row (the strip of a test without return) takes no room.
        if (!b.first->isHidden()) low = qMax(low, b.second.bottom() + 1 + shift);
    }
    for (QWidget* w : children)
        if (!w->isHidden()) right = qMax(right, w->geometry().right() + 1);
    // The margin below the row gives way where the window is a little short of it.
    const int room = area_->viewport()->height();
    const int high = low <= room && low + gap > room ? room : low + gap;
    pole_->resize(qMax(right, twips::toPixels(9600, scale_.x)), high);
    // Tab follows the controls where they now stand (frmtest_keys.cpp).
    orderTabs();
}
