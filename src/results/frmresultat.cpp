#include "results/frmresultat.h"
#include "report/resultview.h"
#include "screenkit/datasource.h"
#include "screenkit/look.h"
#include "startup/variable.h"
#include "store/engine.h"
#include "ui/displayscale.h"
#include "ui/screen.h"
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace variable;

namespace {
struct Pair {
    const char* label;
    const char* caption;
    int lx, ly;
    const char* box;
    int bx, by, bw, bh;
};
// The left column: label and locked text box, twips.
const Pair kPairs[] = {
    {"lblresscenario", "Тест:", 120, 360, "txtresscenario", 720, 360, 7935, 285},
    {"lblresname", "Тестируемый:", 120, 720, "txtresname", 1320, 720, 3375, 285},
    {"lblresgroup", "Группа:", 600, 1080, "txtresgroup", 1320, 1080, 1815, 285},
    {"lblresstatus", "Статус:", 480, 1440, "txtresstatus", 1320, 1440, 1815, 285},
    {"lblresdatebegin", "Дата начала тестирования:", 240, 1800, "txtresdatebegin", 2520, 1800, 975, 285},
    {"lblrestimebegin", "Время начала тестирования:", 120, 2160, "txtrestimebegin", 2520, 2160, 975, 285},
    {"lblrestimeend", "Окончание тестирования:", 360, 2520, "txtrestimeend", 2520, 2520, 975, 285},
    {"lblrestime", "Время тестирования:", 480, 2880, "txtrestime", 2520, 2880, 975, 285},
    {"lblresnvopros", "Число вопросов:", 960, 3240, "txtresnvopros", 2520, 3240, 975, 285},
    {"lblresnprav", "Число правильных ответов:", 240, 3600, "txtresnprav", 2520, 3600, 975, 285},
    {"lblresprocent", "Процент правильных ответов:", 120, 3960, "txtresprocent", 2520, 3960, 975, 285},
    {"lblresocenka", "Оценка:", 480, 4320, "txtresocenka", 1200, 4320, 2295, 285},
    {"lblreszachet", "Зачет/Незачет:", 120, 4680, "txtreszachet", 1440, 4680, 855, 285},
};

const char* const kAskSignOut = "Выйти и зайти под другим именем?";

// The frame and what is in it, in twips.
constexpr int kFrameWidth = 9615, kFrameHeight = 6495;
constexpr double kTwipsPerPixel = 15.0;

// A fixed text and the place that must hold it: its room in twips, and the margin around it in
// the place, in pixels: a roomy one, which the layout is enlarged for, and the least one, below
// which the text would be cut.
struct Text {
    QString text;
    int twips;
    int roomy = 0, least = 0;
};

// How much the twips layout must be enlarged so that every fixed text fits its place in a font
// (the workstation's one font is wider than the face the layout was made for).
double needed(const QFont& font, const QList<Text>& texts, bool roomy) {
    const QFontMetrics m(font);
    double k = 1.0;
    for (const Text& t : texts)
        k = std::max(k, (m.horizontalAdvance(t.text) + (roomy ? t.roomy : t.least)) * kTwipsPerPixel / t.twips);
    return std::max(k, (m.height() + 6) * kTwipsPerPixel / 285);  // a box's height holds a line
}

// The enlargement of the layout within the screen's free area, and the font in which the texts fit
// it: the one font, made smaller only on a screen too small for the layout enlarged to hold it.
QPair<double, QFont> layoutScale(QFont font, const QList<Text>& texts, const QScreen* screen) {
    double k = needed(font, texts, true);
    if (screen) {
        // Room for the window's frame and margins around the results frame.
        const QRect free = screen->availableGeometry();
        const double fit = std::max(1.0, std::min((free.width() - 60) * kTwipsPerPixel / kFrameWidth,
                                                  (free.height() - 90) * kTwipsPerPixel / kFrameHeight));
        k = std::min(k, fit);
        while (needed(font, texts, false) > k && font.pointSizeF() > 6.0) font.setPointSizeF(font.pointSizeF() - 0.25);
    }
    return {std::ceil(k * 100) / 100, font};
}
}  // namespace

frmresultat::frmresultat(platform::Services& s) : platform::Screen(s, QStringLiteral("frmresultat")) {
    setWindowTitle(QStringLiteral("ИТОГ"));
    look::maximise(this);
    setFont(look::screenFont());

    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    auto* row = new QHBoxLayout;
    outer->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(2);
    Fraresultat_ = new QGroupBox(QStringLiteral("Результаты теста"), central);
    Fraresultat_->setObjectName(QStringLiteral("Fraresultat"));
    // On a display larger than the design the one font grows by the display's factor, as on every
    // screen; the layout below gives it back as much as the display has no room for.
    QFont grown = look::screenFont();
    if (const QScreen* sc = screen())
        grown.setPointSizeF(grown.pointSizeF() * platform::displayScale(sc->availableGeometry().size()));
    // The texts that the layout's places must hold: captions, the widest usual values.
    QList<Text> texts;
    const int space = QFontMetrics(grown).horizontalAdvance(QLatin1Char(' '));
    for (const Pair& p : kPairs) {
        texts.append({QString::fromUtf8(p.caption), p.bx - 60 - p.lx});
        texts.append({QStringLiteral("22.12.2026"), p.bw, space});
    }
    texts.append({QStringLiteral("99+99(непол.)"), 975, space});
    // A button's caption between its frame and a margin on either side.
    for (const auto& [caption, twips] :
         std::initializer_list<std::pair<const char*, int>>{{"Выход в меню", 1095},
                                                            {"Зайти под другим именем", 1935},
                                                            {"Печать", 1095},
                                                            {"Выход из программы", 1935},
                                                            {"Печать ответов тест-автомата", 3255}})
        texts.append({QString::fromUtf8(caption), twips, 4 * space, 10});
    const auto [scale, font] = layoutScale(grown, texts, screen());
    scale_ = scale;
    setFont(font);
    Fraresultat_->setFixedSize(px(kFrameWidth), px(kFrameHeight));
    row->addStretch(1);
    row->addWidget(Fraresultat_);
    row->addStretch(1);
    setCentralWidget(central);

    // The left column at its places, every text in the one font.
    for (const Pair& p : kPairs) {
        auto* l = new QLabel(QString::fromUtf8(p.caption), Fraresultat_);
        l->setObjectName(QString::fromLatin1(p.label));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setFont(font);
        place(l, p.lx, p.ly, p.bx - 60 - p.lx, p.bh);
        labels_.insert(l->objectName(), l);
        auto* e = new QLineEdit(Fraresultat_);
        e->setObjectName(QString::fromLatin1(p.box));
        e->setReadOnly(true);
        e->setFont(font);
        e->setTextMargins(0, 0, 0, 0);
        place(e, p.bx, p.by, p.bw, p.bh);
        boxes_.insert(e->objectName(), e);
    }
    lblmsgcaption_ = new QLabel(QStringLiteral("Вывод:"), Fraresultat_);
    lblmsgcaption_->setObjectName(QStringLiteral("lblmsgcaption"));
    place(lblmsgcaption_, 3720, 1080, 5655, 255);
    lblmsgraiting_ = new QLabel(Fraresultat_);
    lblmsgraiting_->setObjectName(QStringLiteral("lblmsgraiting"));
    lblmsgraiting_->setWordWrap(true);
    place(lblmsgraiting_, 3720, 1320, 5655, 195);

    SSTab1_ = new QTabWidget(Fraresultat_);
    SSTab1_->setObjectName(QStringLiteral("SSTab1"));
    place(SSTab1_, 3600, 2160, 5895, 3855);
    for (int i = 0; i < 5; ++i) {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("SSTab1_%1").arg(i));
        auto* lay = new QVBoxLayout(page);
        lay->setContentsMargins(px(120) - 2, 4, px(120) - 2, 4);
        txtresmsg_[i] = new QPlainTextEdit(page);
        txtresmsg_[i]->setObjectName(QStringLiteral("txtresmsg_%1").arg(i));
        txtresmsg_[i]->setReadOnly(true);
        txtresmsg_[i]->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        lay->addWidget(txtresmsg_[i]);
        SSTab1_->addTab(page, QStringLiteral("Tab %1").arg(i));
    }
    // Five tabs in one row, sharing the width; long captions are shortened, not scrolled.
    SSTab1_->setUsesScrollButtons(false);
    SSTab1_->setElideMode(Qt::ElideRight);
    SSTab1_->tabBar()->setExpanding(true);

    auto button = [&](const char* name, const QString& caption, int x, int y, int w, int h) {
        auto* b = new QPushButton(caption, Fraresultat_);
        b->setObjectName(QString::fromLatin1(name));
        place(b, x, y, w, h);
        return b;
    };
    auto* cmdresok = button("cmdresok", QStringLiteral("&Выход в меню"), 120, 5280, 1095, 495);
    auto* Command1 = button("Command1", QStringLiteral("&Зайти под другим именем"), 1440, 5280, 1935, 495);
    auto* cmdresprint = button("cmdresprint", QStringLiteral("&Печать"), 120, 5880, 1095, 495);
    auto* cmdresexit = button("cmdresexit", QStringLiteral("Выход из п&рограммы"), 1440, 5880, 1935, 495);
    cmdautres_ = button("cmdautres", QStringLiteral("Печать &ответов тест-автомата"), 3600, 6000, 3255, 375);
    for (QPushButton* b : {cmdresok, Command1, cmdresprint, cmdresexit, cmdautres_}) b->setFont(font);

    datresultat_ = new bound::DataSource(this, QStringLiteral("datresultat"));

    on(cmdresok, &QPushButton::clicked, [this] { cmdresok_Click(); });
    on(Command1, &QPushButton::clicked, [this] { Command1_Click(); });
    on(cmdresexit, &QPushButton::clicked, [this] { cmdresexit_Click(); });
    on(cmdresprint, &QPushButton::clicked, [this] { cmdresprint_Click(); });
    on(cmdautres_, &QPushButton::clicked, [this] { cmdautres_Click(); });

    // The keyboard: Tab reaches the buttons first, in reading order, then the rating messages and
    // the read-only boxes; Enter presses the focused button. What a screen reader says of each.
    platform::look::pressOnEnter(this);
    QList<QWidget*> order{cmdresok, Command1, cmdresprint, cmdresexit, cmdautres_, SSTab1_->tabBar()};
    for (int i = 0; i < 5; ++i) {
        txtresmsg_[i]->setTabChangesFocus(true);
        platform::look::described(txtresmsg_[i], QStringLiteral("Сообщение для этого уровня рейтинга"),
                                  QStringLiteral("Сообщение рейтинга"));
        order << txtresmsg_[i];
    }
    for (const Pair& p : kPairs) {
        QLineEdit* e = boxes_.value(QString::fromLatin1(p.box));
        platform::look::labelled(labels_.value(QString::fromLatin1(p.label)), e,
                                 QStringLiteral("Результат теста, только для чтения"));
        order << e;
    }
    for (int i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
    platform::look::described(SSTab1_->tabBar(), QStringLiteral("Вкладки сообщений рейтинга"),
                              QStringLiteral("Сообщения рейтинга"));
    platform::look::described(Fraresultat_, QStringLiteral("Результаты теста"));
    platform::look::described(cmdresok, QStringLiteral("Вернуться в основное меню"));
    platform::look::described(Command1, QStringLiteral("Выйти и зарегистрироваться под другим именем"));
    platform::look::described(cmdresprint, QStringLiteral("Напечатать результаты"));
    platform::look::described(cmdresexit, QStringLiteral("Завершить работу программы"));
    platform::look::described(cmdautres_, QStringLiteral("Напечатать ответы, данные тест-автоматом"));
}

frmresultat::~frmresultat() = default;

void frmresultat::activate() {
    datresultat_->DatabaseName = vardsn;
    cmdautres_->setVisible(varaut);
    // The keyboard starts on the buttons.
    findChild<QWidget*>(QStringLiteral("cmdresok"))->setFocus();
    SSTab1_->hide();
    lblmsgcaption_->hide();
    lblmsgraiting_->hide();

    db_ = store::DBEngine::instance().Workspaces(0).OpenDatabase(vardsn, false, true);
    auto rs = db_->OpenRecordset(results::resultQuery(varopros), store::dbOpenSnapshot, store::dbReadOnly);
    if (rs->atEOF()) {
        // The attempt row cannot be read whole (no status text for its code, a missing examinee or
        // test): say so rather than show a half-filled screen.
        rs->Close();
        s_.messages->ok(QStringLiteral("Результаты тестирования не удалось прочитать из базы данных."));
        return;
    }
    rs->MoveFirst();
    const results::View v = results::compose([&](const QString& n) { return rs->Fields(n); }, *s_.formats);
    rs->Close();

    vartipcon = v.tipcon;
    for (auto it = v.boxes.begin(); it != v.boxes.end(); ++it)
        if (QLineEdit* e = box(it.key())) {
            e->setText(it.value());
            e->setCursorPosition(0);
        }
    if (v.showRaiting) {
        lblmsgcaption_->setText(v.msgcaption);
        QPalette blue = lblmsgcaption_->palette();
        blue.setColor(QPalette::WindowText, QColor(0, 0, 255));  // 16711680 in blue-green-red order
        lblmsgcaption_->setPalette(blue);
        lblmsgraiting_->setText(v.msgraiting);
        // Auto-size: the label grows downwards with its wrapped text.
        lblmsgraiting_->setFixedWidth(px(5655));
        lblmsgraiting_->adjustSize();
        // Five captions share the tab row; one too long for its tab is shortened there and read
        // whole in its tip.
        for (int i = 0; i < 5; ++i) {
            const QString caption = results::tabCaption(v.tabTitles.value(i), i + 1);
            SSTab1_->setTabText(i, caption);
            SSTab1_->setTabToolTip(i, caption);
            SSTab1_->tabBar()->setAccessibleTabName(i, platform::look::plainCaption(caption));
        }
        lblmsgcaption_->show();
        lblmsgraiting_->show();
        if (v.currentTab >= 0) SSTab1_->setCurrentIndex(v.currentTab);
        for (int i = 0; i < 5; ++i) {
            txtresmsg_[i]->setPlainText(v.tabTexts.value(i));
            txtresmsg_[i]->setAccessibleName(
                platform::look::plainCaption(results::tabCaption(v.tabTitles.value(i), i + 1)));
            txtresmsg_[i]->show();
        }
        SSTab1_->show();
    } else {
        lblmsgraiting_->hide();
    }
}

void frmresultat::leaveOnceFor(platform::ScreenId id) {
    if (leaving_) return;
    leaveFor(id, [this] { leaving_ = true; });
}

void frmresultat::cmdresok_Click() { leaveOnceFor(platform::ScreenId::frmmenu); }
// Signing out loses the results on screen: the examinee is asked first.
void frmresultat::Command1_Click() {
    if (leaving_) return;
    if (s_.messages->yesNo(QString::fromUtf8(kAskSignOut)) != platform::Choice::Yes) return;
    leaveOnceFor(platform::ScreenId::frmname2);
}

void frmresultat::cmdresexit_Click() {
    leaving_ = true;
    leaveProgram();
}
