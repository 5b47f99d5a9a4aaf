#include "exam/screen/answerpanels.h"
#include "exam/screen/twips.h"
#include "ui/look.h"
#include "ui/screen.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <functional>

using twips::indexed;

namespace exam {

AnswerPanel::AnswerPanel(int kind, QWidget* area) : QWidget(area), kind_(kind) {
    setObjectName(QStringLiteral("panel%1").arg(kind));
    move(0, 0);
}

QList<QWidget*> AnswerPanel::scaledControls() const {
    QList<QWidget*> out = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    if (strip_) out += strip_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    return out;
}

void AnswerPanel::fit() {
    const QRect r = childrenRect();
    resize(r.isEmpty() ? QSize(0, 0) : QSize(r.right() + 1, r.bottom() + 1));
}

QWidget* AnswerPanel::firstControl() const {
    QWidget* first = nullptr;
    QPoint at;
    for (QWidget* w : findChildren<QWidget*>()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy() || !w->isVisibleTo(this) || !w->isEnabled()) continue;
        const QPoint p = w->mapTo(this, QPoint(0, 0));
        if (!first || p.y() < at.y() || (p.y() == at.y() && p.x() < at.x())) {
            first = w;
            at = p;
        }
    }
    return first;
}

namespace {

// What a screen reader reads of an option's button: the option's text (its number when the text
// is empty), and which option of how many it is.
void nameOption(QWidget* button, const QString& text, int k, int n, const QString& what) {
    button->setAccessibleName(text.trimmed().isEmpty() ? QStringLiteral("Вариант %1").arg(k) : text);
    button->setAccessibleDescription(QStringLiteral("Вариант ответа %1 из %2; %3").arg(k).arg(n).arg(what));
}

// A fixed left edge and width (twips, at the screen's scale).
void edge(QLabel* l, int left, int width) {
    twips::setLeft(l, left);
    twips::setWidth(l, width);
}

void showEnabled(std::initializer_list<QWidget*> ws) {
    for (QWidget* w : ws) {
        w->show();
        w->setEnabled(true);
    }
}

// An editable list of the answer strips: typing picks an entry, nothing new is added. A letter
// typed while its list is open closes the list and goes into the box, so that the next click
// elsewhere is not spent on closing the list. The box tells whether its entry was just chosen in
// its open list with the mouse: only such a choice hands the focus on to the recording button. A
// change by the keys (arrows, typing) keeps the focus in the box, so that Tab goes on to the next
// box; and the entry a box takes from its typed text when the focus leaves it (a click elsewhere)
// never pulls the focus back from where that click put it.
class AnswerList final : public QComboBox {
public:
    explicit AnswerList(QWidget* parent) : QComboBox(parent) {
        connect(this, &QComboBox::activated, this, [this] {
            if (!clicked_) return;
            clicked_ = false;
            // The list closes before the focus may move on (closing gives it back to the box).
            if (view()->window()->isVisible())
                pending_ = true;
            else if (chosenInList)
                chosenInList();
        });
    }
    // Runs when an entry was chosen in the open list with the mouse, once the list has closed.
    std::function<void()> chosenInList;

    void showPopup() override {
        clicked_ = false;
        QComboBox::showPopup();
        // The list's own view takes the keys and the clicks on its entries.
        view()->installEventFilter(this);
        view()->viewport()->installEventFilter(this);
    }
    void hidePopup() override {
        QComboBox::hidePopup();
        if (pending_ && !view()->window()->isVisible()) {
            pending_ = false;
            if (chosenInList) chosenInList();
        }
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == view()->viewport() && e->type() == QEvent::MouseButtonRelease) clicked_ = true;
        if (o == view() && e->type() == QEvent::KeyPress && lineEdit()) {
            auto* k = static_cast<QKeyEvent*>(e);
            const QString text = k->text();
            if (!text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace()) {
                hidePopup();
                setFocus(Qt::OtherFocusReason);
                QKeyEvent copy(QEvent::KeyPress, k->key(), k->modifiers(), text, k->isAutoRepeat(), k->count());
                QCoreApplication::sendEvent(lineEdit(), &copy);
                return true;
            }
        }
        return QComboBox::eventFilter(o, e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        clicked_ = false;
        QComboBox::keyPressEvent(e);
    }

private:
    bool clicked_ = false;  // a click on an entry of the open list, not yet taken
    bool pending_ = false;  // an entry chosen, the list still closing
};

QComboBox* answerList(const QString& name, QWidget* parent, int left, int top) {
    auto* cb = new AnswerList(parent);
    cb->setObjectName(name);
    cb->setEditable(true);
    cb->setInsertPolicy(QComboBox::NoInsert);
    twips::place(cb, left, top, 615, 375);
    return cb;
}

// Kinds 1 and 2: a column of buttons (option buttons or check boxes) with the options' texts;
// a click on a text acts on its button.
template <class Button>
class ChoicePanel : public AnswerPanel {
public:
    ChoicePanel(int kind, QWidget* area, int places, const QString& buttonName, const QString& textName)
        : AnswerPanel(kind, area) {
        for (int i = 0; i < places; ++i) {
            auto* b = new Button(this);
            b->setObjectName(indexed(buttonName, i));
            twips::place(b, 120, 600 + 300 * i, 255, 255);
            buttons_ << b;
            QLabel* l = twips::label(indexed(textName, i), QString(), this, 420, 600 + 300 * i, 8985, 195, true);
            l->installEventFilter(this);
            texts_ << l;
        }
    }
    void hideControls() override {
        for (int i = 0; i < buttons_.size(); ++i) {
            buttons_[i]->hide();
            texts_[i]->hide();
        }
    }
    void disableControls() override {
        for (int i = 0; i < buttons_.size(); ++i) {
            buttons_[i]->setEnabled(false);
            texts_[i]->setEnabled(false);
        }
    }
    void present(const AttemptState& st) override {
        const QuestionState& c = st.cur;
        for (int i = 0; i < buttons_.size(); ++i) {
            texts_[i]->setText(QString());
            clear(buttons_[i]);
        }
        const int n = qMin(c.nalotvet, int(buttons_.size()));
        int y = c.ntopotvet + 200;
        for (int k = 1; k <= n; ++k) {
            QLabel* l = texts_[k - 1];
            l->setText(c.masaltext(c.masalrnd(k)));
            if (k > 1) y = twips::top(texts_[k - 2]) + twips::height(texts_[k - 2]) + 150;
            twips::setTop(buttons_[k - 1], y);
            twips::setTop(l, y);
            twips::autoSize(l);
            showEnabled({buttons_[k - 1], l});
            nameOption(buttons_[k - 1], l->text(), k, n, choose());
        }
    }
    void fixEdges() override {
        for (QLabel* l : texts_) edge(l, 420, 8985);
    }

protected:
    // What the examinee does with the buttons, for the screen reader.
    virtual QString choose() const = 0;
    virtual void clear(Button* b) = 0;
    virtual void textClicked(Button* b) = 0;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            auto* l = qobject_cast<QLabel*>(o);
            const int i = texts_.indexOf(l);
            if (l && l->isEnabled() && i >= 0) {
                textClicked(buttons_[i]);
                Q_EMIT toRecordButton();
                return true;
            }
        }
        return AnswerPanel::eventFilter(o, e);
    }
    QVector<Button*> buttons_;
    QVector<QLabel*> texts_;
};

// Kind 1: eight option buttons Opt1_0..7 with their texts Lbltip1alotvet_0..7.
class OnePanel final : public ChoicePanel<QRadioButton> {
public:
    explicit OnePanel(QWidget* area)
        : ChoicePanel(tipotvet::One, area, 8, QStringLiteral("Opt1"), QStringLiteral("Lbltip1alotvet")) {
        for (QRadioButton* b : buttons_) b->installEventFilter(this);
    }
    QString hint() const override { return QStringLiteral("(выберите один ответ)"); }
    void present(const AttemptState& st) override {
        ChoicePanel::present(st);
        // The buttons are one stop of Tab, the one last chosen or focused; with nothing chosen
        // yet, Tab enters them at the first (the one of an earlier question may be hidden now).
        for (int i = 0; i < buttons_.size(); ++i) {
            const Qt::FocusPolicy p = buttons_[i]->focusPolicy();
            buttons_[i]->setFocusPolicy(Qt::FocusPolicy(i == 0 ? p | Qt::TabFocus : p & ~Qt::TabFocus));
        }
        Q_EMIT toRecordButton();
    }
    int placesWarned() const override { return int(buttons_.size()); }
    AnswerInput read(const QuestionState& c) const override {
        AnswerInput in;
        for (int k = 1; k <= qMin(c.nalotvet, int(buttons_.size())); ++k)
            if (buttons_[k - 1]->isChecked()) in.chosenSlot = k;
        return in;
    }
    void showAnswer(const AnswerInput& in) override {
        if (in.chosenSlot >= 1 && in.chosenSlot <= buttons_.size()) buttons_[in.chosenSlot - 1]->setChecked(true);
    }
    QString take(const automaton::Answer& a) override {
        if (a.slot >= 1 && a.slot <= buttons_.size()) buttons_[a.slot - 1]->setChecked(true);
        return a.entry;
    }

protected:
    QString choose() const override { return QStringLiteral("выберите один ответ"); }
    void clear(QRadioButton* b) override {
        // An exclusive group never unchecks its checked button by itself.
        b->setAutoExclusive(false);
        b->setChecked(false);
        b->setAutoExclusive(true);
    }
    void textClicked(QRadioButton* b) override { b->setChecked(true); }
    bool eventFilter(QObject* o, QEvent* e) override {
        // The arrows choose as they move among the options, the next or the one before, round
        // the ends; else Down and Enter would record "no answer" under an option that only
        // looked chosen.
        auto* b = qobject_cast<QRadioButton*>(o);
        if (b && e->type() == QEvent::KeyPress && buttons_.contains(b)) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            const int step = key == Qt::Key_Down || key == Qt::Key_Right ? 1
                             : key == Qt::Key_Up || key == Qt::Key_Left  ? -1
                                                                         : 0;
            if (step != 0) {
                QVector<QRadioButton*> shown;
                for (QRadioButton* x : buttons_)
                    if (x->isVisibleTo(this) && x->isEnabled()) shown << x;
                const int i = int(shown.indexOf(b));
                if (i >= 0 && !shown.isEmpty()) {
                    QRadioButton* to = shown[(i + step + int(shown.size())) % int(shown.size())];
                    to->setChecked(true);
                    to->setFocus(Qt::TabFocusReason);
                }
                return true;
            }
        }
        return ChoicePanel::eventFilter(o, e);
    }
};

// Kind 2: nine check boxes Chk1_0..8 with their texts lbltip2alotvet_0..8.
class SeveralPanel final : public ChoicePanel<QCheckBox> {
public:
    explicit SeveralPanel(QWidget* area)
        : ChoicePanel(tipotvet::Several, area, 9, QStringLiteral("Chk1"), QStringLiteral("lbltip2alotvet")) {}
    QString hint() const override { return QStringLiteral("(выберите несколько ответов)"); }
    AnswerInput read(const QuestionState& c) const override {
        AnswerInput in;
        for (int k = 1; k <= qMin(c.nalotvet, int(buttons_.size())); ++k) in.ticked << buttons_[k - 1]->isChecked();
        return in;
    }
    void showAnswer(const AnswerInput& in) override {
        for (int k = 1; k <= in.ticked.size() && k <= buttons_.size(); ++k)
            buttons_[k - 1]->setChecked(in.ticked[k - 1]);
    }
    QString take(const automaton::Answer& a) override {
        for (int slot : a.ticked)
            if (slot >= 1 && slot <= buttons_.size()) buttons_[slot - 1]->setChecked(true);
        return a.entry;
    }

protected:
    QString choose() const override { return QStringLiteral("отметьте все верные ответы"); }
    void clear(QCheckBox* b) override { b->setChecked(false); }
    void textClicked(QCheckBox* b) override {
        if (b->checkState() != Qt::PartiallyChecked) b->setChecked(!b->isChecked());
    }
};

// Kind 3: the prompt lbltip3vvedite and the answer box txttip3otvet.
class TypedPanel final : public AnswerPanel {
public:
    explicit TypedPanel(QWidget* area) : AnswerPanel(tipotvet::Typed, area) {
        prompt_ = twips::label(QStringLiteral("lbltip3vvedite"), QStringLiteral("Введите Ваш ответ:"), this, 120, 600,
                               3000, 195, true);
        box_ = new QLineEdit(this);
        box_->setObjectName(QStringLiteral("txttip3otvet"));
        twips::place(box_, 120, 900, 9375, 375);
        platform::look::labelled(prompt_, box_, QStringLiteral("Поле для ответа; Enter записывает ответ"));
    }
    QString hint() const override { return QStringLiteral("(введите ответ)"); }
    void hideControls() override {
        prompt_->hide();
        box_->hide();
    }
    void disableControls() override {
        prompt_->setEnabled(false);
        box_->setEnabled(false);
    }
    void present(const AttemptState& st) override {
        twips::setTop(prompt_, st.cur.ntopotvet + 300);
        twips::autoSize(prompt_);
        twips::setTop(box_, twips::top(prompt_) + twips::height(prompt_));
        box_->clear();
        showEnabled({prompt_, box_});
        box_->setFocus();
    }
    AnswerInput read(const QuestionState&) const override {
        AnswerInput in;
        in.typed = box_->text();
        return in;
    }
    void showAnswer(const AnswerInput& in) override { box_->setText(in.typed); }
    QString take(const automaton::Answer& a) override {
        box_->setText(a.typed);
        return box_->text();  // the typed answer as the box holds it
    }

private:
    QLabel* prompt_ = nullptr;
    QLineEdit* box_ = nullptr;
};

// Kinds 4 and 5: items in a column, an answer strip below them with one editable list per item.
class ListsPanel : public AnswerPanel {
public:
    using AnswerPanel::AnswerPanel;
    AnswerInput read(const QuestionState& c) const override {
        AnswerInput in;
        for (int k = 1; k <= readCount(c); ++k)
            in.boxes << (k <= lists_.size() ? lists_[k - 1]->currentText() : QString());
        return in;
    }
    void showAnswer(const AnswerInput& in) override {
        // The lists are editable: a text that is none of the entries goes back as it stood.
        for (int k = 1; k <= in.boxes.size() && k <= lists_.size(); ++k) {
            QComboBox* cb = lists_[k - 1];
            const int i = cb->findText(in.boxes[k - 1]);
            if (i >= 0)
                cb->setCurrentIndex(i);
            else
                cb->setEditText(in.boxes[k - 1]);
        }
    }
    QString take(const automaton::Answer& a) override {
        for (int i = 1; i <= a.entries.size() && i <= lists_.size(); ++i)
            if (a.entries[i - 1] < lists_[i - 1]->count()) lists_[i - 1]->setCurrentIndex(a.entries[i - 1]);
        return a.entry;
    }
    void disableControls() override {
        strip_->setEnabled(false);
        for (QComboBox* cb : lists_) cb->setEnabled(false);
    }

protected:
    // The answer's count of boxes for the question c.
    virtual int readCount(const QuestionState& c) const = 0;
    void addList(QComboBox* cb, const QString& nameLabel) {
        lists_ << cb;
        // The name a screen reader gives a list is that of the label whose buddy it is (its own
        // name is what it shows); the label beside it in the design does not say which item the
        // list belongs to, so a label of its own, never shown, names it.
        auto* l = new QLabel(cb->parentWidget());
        l->setObjectName(nameLabel);
        l->hide();
        l->setBuddy(cb);
        names_ << l;
        static_cast<AnswerList*>(cb)->chosenInList = [this] { Q_EMIT toRecordButton(); };
    }
    void fillLists(int n, const std::function<void(QComboBox*)>& entries) {
        for (QComboBox* cb : lists_) cb->clear();
        for (int k = 1; k <= n; ++k) {
            QComboBox* cb = lists_[k - 1];
            entries(cb);
            cb->setCurrentIndex(0);
            cb->setEnabled(true);
        }
    }
    // The name of list k (1-based) and what it takes.
    void nameList(int k, const QString& name, const QString& description) {
        QString escaped = name;
        escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));  // the text is no mnemonic
        names_[k - 1]->setText(escaped);
        lists_[k - 1]->setAccessibleName(name);
        lists_[k - 1]->setAccessibleDescription(description);
    }
    QVector<QComboBox*> lists_;
    QVector<QLabel*> names_;  // the lists' names, by the item each belongs to
};

// Kind 4: the left column (numbers lbltip4almetka_0..4, panels lbltip4alotvet_0..4), the right
// column (letters lbltip4sometka_0..5, panels lbltip4soot_0..5) and the strip Pictip4 with
// "для k:" (lbltip4otvet_0..4) and the lists Cbotip4otvet_0..4 of letters.
class MatchingPanel final : public ListsPanel {
public:
    explicit MatchingPanel(QWidget* area) : ListsPanel(tipotvet::Matching, area) {
        for (int i = 0; i < 5; ++i) {
            almetka_ << twips::label(indexed(QStringLiteral("lbltip4almetka"), i),
                                     QString::number(i + 1) + QLatin1Char('.'), this, 120, 600 + 400 * i, 255, 195,
                                     false);
            alotvet_ << twips::sunken(indexed(QStringLiteral("lbltip4alotvet"), i), this, 420, 600 + 400 * i, 3345,
                                      255);
        }
        static const char16_t* const letters[6] = {u"а)", u"б)", u"в)", u"г)", u"д)", u"е)"};
        for (int i = 0; i < 6; ++i) {
            sometka_ << twips::label(indexed(QStringLiteral("lbltip4sometka"), i), QString::fromUtf16(letters[i]), this,
                                     3930, 600 + 400 * i, 375, 195, false);
            soot_ << twips::sunken(indexed(QStringLiteral("lbltip4soot"), i), this, 4350, 600 + 400 * i, 5025, 255);
        }
        // A number or letter on the line of its panel's text, inside the panel's frame and margin.
        for (QLabel* l : almetka_ + sometka_) {
            const int inset = alotvet_[0]->frameWidth() + alotvet_[0]->margin();
            l->setContentsMargins(0, inset, 0, 0);
        }
        strip_ = new QWidget(this);
        strip_->setObjectName(QStringLiteral("Pictip4"));
        twips::place(strip_, 240, 3000, 9255, 495);
        twips::label(QStringLiteral("lbltip4vvedite"), QStringLiteral("Ответы(буквы):"), strip_, 0, 120, 1695, 255,
                     false);
        for (int i = 0; i < 5; ++i) {
            dlya_ << twips::label(indexed(QStringLiteral("lbltip4otvet"), i), QStringLiteral("для %1:").arg(i + 1),
                                  strip_, 1800 + 1440 * i, 120, 675, 255, false);
            addList(answerList(indexed(QStringLiteral("Cbotip4otvet"), i), strip_, 2520 + 1440 * i, 60),
                    indexed(QStringLiteral("lbltip4name"), i));
        }
    }
    QString hint() const override { return QStringLiteral("(установите соответствие)"); }
    int placesWarned() const override { return int(alotvet_.size()); }
    void hideControls() override {
        strip_->hide();
        for (int i = 0; i < 5; ++i) {
            alotvet_[i]->hide();
            almetka_[i]->hide();
            dlya_[i]->hide();
            lists_[i]->hide();
        }
        for (int i = 0; i < 6; ++i) {
            soot_[i]->hide();
            sometka_[i]->hide();
        }
    }
    void present(const AttemptState& st) override {
        const QuestionState& c = st.cur;
        for (QLabel* l : alotvet_) l->setText(QString());
        for (QLabel* l : soot_) l->setText(QString());
        const int nal = qMin(c.nalotvet, 5);
        const int nso = qMin(c.nsootvet, 6);
        const int top = c.ntopotvet + 300;
        for (int k = 1; k <= nal; ++k) {
            showItem(alotvet_[k - 1], almetka_[k - 1], c.masaltext(c.masalrnd(k)), k, top);
            lists_[k - 1]->show();
            dlya_[k - 1]->show();
        }
        for (int k = 1; k <= nso; ++k) showItem(soot_[k - 1], sometka_[k - 1], c.massoottext(c.massootrnd(k)), k, top);
        fillLists(nal, [&](QComboBox* cb) {
            for (int j = 0; j <= nso; ++j) cb->addItem(st.masbukva[j]);
        });
        for (int k = 1; k <= nal; ++k)
            nameList(k, dlya_[k - 1]->text() + QLatin1Char(' ') + alotvet_[k - 1]->text(),
                     nso >= 1 ? QStringLiteral("Буква пары из правого столбца (%1–%2) для пункта %3")
                                    .arg(st.masbukva[1], st.masbukva[nso])
                                    .arg(k)
                              : QStringLiteral("Буква пары из правого столбца для пункта %1").arg(k));
        for (int k = 2; k <= nal; ++k) {
            const int y = twips::top(alotvet_[k - 2]) + twips::height(alotvet_[k - 2]) + 200;
            twips::setTop(alotvet_[k - 1], y);
            twips::setTop(almetka_[k - 1], y);
        }
        if (nal >= 1)
            twips::setTop(strip_, twips::top(alotvet_[nal - 1]) + twips::height(alotvet_[nal - 1]) + 200);
        else
            twips::setTop(strip_, top);
        for (int k = 2; k <= nso; ++k) {
            const int y = twips::top(soot_[k - 2]) + twips::height(soot_[k - 2]) + 200;
            twips::setTop(soot_[k - 1], y);
            twips::setTop(sometka_[k - 1], y);
        }
        if (nso >= 1) {
            const int below = twips::top(soot_[nso - 1]) + twips::height(soot_[nso - 1]) + 200;
            if (below > twips::top(strip_)) twips::setTop(strip_, below);
        }
        strip_->setEnabled(true);
        strip_->show();
    }
    void fixEdges() override {
        for (QLabel* l : almetka_) twips::setLeft(l, 120);
        for (QLabel* l : alotvet_) edge(l, 420, 3345);
        for (QLabel* l : sometka_) twips::setLeft(l, 3930);
        for (QLabel* l : soot_) edge(l, 4350, 5025);
    }

protected:
    int readCount(const QuestionState& c) const override { return c.nalotvet; }

private:
    // Item k (from 1) of a column: its text beside its mark, the first of the column at `top`.
    static void showItem(QLabel* text, QLabel* mark, const QString& s, int k, int top) {
        text->setText(s);
        if (k == 1) {
            twips::setTop(text, top);
            twips::setTop(mark, top);
        }
        text->show();
        twips::autoSize(text);
        mark->show();
        twips::autoSize(mark);
    }
    QVector<QLabel*> almetka_, alotvet_, sometka_, soot_, dlya_;
};

// Kind 5: the items (numbers lbltip5almetka_0..8, texts lbltip5alotvet_0..8) and the strip
// Pictip5 with its prompt, the lists cbotip5otvet_0..8 of places and the separators
// lbltip5otvet_0..8 (" ," and " ." after the last).
class OrderingPanel final : public ListsPanel {
public:
    explicit OrderingPanel(QWidget* area) : ListsPanel(tipotvet::Ordering, area) {
        for (int i = 0; i < 9; ++i) {
            almetka_ << twips::label(indexed(QStringLiteral("lbltip5almetka"), i),
                                     QString::number(i + 1) + QLatin1Char('.'), this, 120, 600 + 300 * i, 255, 195,
                                     false);
            alotvet_ << twips::label(indexed(QStringLiteral("lbltip5alotvet"), i), QString(), this, 420, 600 + 300 * i,
                                     8955, 195, true);
        }
        strip_ = new QWidget(this);
        strip_->setObjectName(QStringLiteral("Pictip5"));
        twips::place(strip_, 0, 3600, 9015, 735);
        twips::label(QStringLiteral("lbltip5vvedite"),
                     QStringLiteral("Введите ответ(последовательность), возможно не нужно заполнять до конца :"),
                     strip_, 120, 0, 8895, 255, false);
        for (int i = 0; i < 9; ++i) {
            addList(answerList(indexed(QStringLiteral("cbotip5otvet"), i), strip_, 120 + 720 * i, 360),
                    indexed(QStringLiteral("lbltip5name"), i));
            // Between its list and the next (at 720 + 720·k it would cover the list's right edge).
            separators_ << twips::label(indexed(QStringLiteral("lbltip5otvet"), i), QStringLiteral(" ,"), strip_,
                                        735 + 720 * i, 480, 105, 255, false);
        }
    }
    QString hint() const override { return QStringLiteral("(установите последовательность)"); }
    void hideControls() override {
        strip_->hide();
        for (int i = 0; i < 9; ++i) {
            almetka_[i]->hide();
            alotvet_[i]->hide();
            separators_[i]->hide();
            lists_[i]->hide();
            separators_[i]->setText(QStringLiteral(" ,"));
        }
    }
    void present(const AttemptState& st) override {
        const QuestionState& c = st.cur;
        const int n = qMin(c.nalotvet, 9);
        for (QLabel* l : alotvet_) l->setText(QString());
        for (int k = 1; k <= n; ++k) {
            QLabel* l = alotvet_[k - 1];
            l->setText(c.masaltext(c.masalrnd(k)));
            const int y =
                k == 1 ? c.ntopotvet + 300 : twips::top(alotvet_[k - 2]) + twips::height(alotvet_[k - 2]) + 200;
            twips::setTop(l, y);
            twips::setTop(almetka_[k - 1], y);
            twips::autoSize(l);
            l->show();
            almetka_[k - 1]->show();
            twips::autoSize(almetka_[k - 1]);
            separators_[k - 1]->show();
            lists_[k - 1]->show();
        }
        if (n >= 1) {
            separators_[n - 1]->setText(QStringLiteral(" ."));
            twips::setTop(strip_, twips::top(alotvet_[n - 1]) + twips::height(alotvet_[n - 1]) + 300);
        } else {
            twips::setTop(strip_, c.ntopotvet + 300);
        }
        fillLists(n, [n](QComboBox* cb) {
            cb->addItem(QString());
            for (int j = 1; j <= n; ++j) cb->addItem(QString::number(j));
        });
        for (int k = 1; k <= n; ++k)
            nameList(k, QStringLiteral("Место %1").arg(k),
                     QStringLiteral("Номер пункта (1–%1), который стоит в последовательности на месте %2; "
                                    "последние места можно оставить пустыми")
                         .arg(n)
                         .arg(k));
        strip_->setEnabled(true);
        strip_->show();
    }
    void fixEdges() override {
        for (QLabel* l : almetka_) twips::setLeft(l, 120);
        for (QLabel* l : alotvet_) edge(l, 420, 8955);
    }

protected:
    int readCount(const QuestionState& c) const override { return qMin(c.nalotvet, int(lists_.size())); }

private:
    QVector<QLabel*> almetka_, alotvet_, separators_;
};

}  // namespace

AnswerPanels::AnswerPanels(QWidget* area)
    : panels_{new OnePanel(area), new SeveralPanel(area), new TypedPanel(area), new MatchingPanel(area),
              new OrderingPanel(area)} {
    for (AnswerPanel* p : panels_) {
        // Below the question's text, picture and object (made before the panels), which keep
        // their clicks; the order of the focus chain stays that of making.
        p->lower();
        p->hideControls();
        p->disableControls();
        p->fit();
    }
}

}  // namespace exam
