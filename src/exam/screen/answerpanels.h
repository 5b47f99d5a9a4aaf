#pragma once
// The answer panels of the test screen: one widget per answer kind (1 one answer, 2 several
// answers, 3 a typed answer, 4 matching, 5 ordering) that shows a question's options, reads the
// examinee's answer, takes the test automaton's answer, and enables or disables its controls.
//
// A panel spans the question area from its top-left corner, so its controls keep the design's
// places in twips on the area's coordinates (twips.h); it lies below the question's text, picture
// and object in the stacking order, so that it never takes their clicks, and is as large as its
// visible controls (fit). Every control keeps the object name of the design (Opt1_0,
// Lbltip1alotvet_0, Chk1_0, txttip3otvet, Cbotip4otvet_0, cbotip5otvet_0, ...).
#include "exam/rules/automaton.h"
#include "exam/rules/judging.h"
#include "exam/rules/state.h"
#include "store/codes.h"
#include <QVector>
#include <QWidget>
#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace exam {

class AnswerPanel : public QWidget {
    Q_OBJECT
public:
    // The panel of the answer kind `kind`, on the question area `area`.
    AnswerPanel(int kind, QWidget* area);
    int kind() const { return kind_; }
    // The hint of the kind in the menu bar, "(выберите один ответ)" and so on.
    virtual QString hint() const = 0;

    // Every control hidden (and the ordering's separators back to " ,"); every control disabled.
    virtual void hideControls() = 0;
    virtual void disableControls() = 0;
    // Shows the options of st.cur below st.cur.ntopotvet (twips), enabled, no answer chosen.
    virtual void present(const AttemptState& st) = 0;
    // More options than the panel shows, and its count of places: the screen says so (0: the
    // kind says nothing).
    virtual int placesWarned() const { return 0; }
    // The answer as the controls hold it, for the question c.
    virtual AnswerInput read(const QuestionState& c) const = 0;
    // The inverse of read(): the controls set to hold the answer `in` (over present(), which
    // leaves none chosen), so that read() then gives it back. A list's text that is none of its
    // entries stands in the list as typed.
    virtual void showAnswer(const AnswerInput& in) = 0;
    // The automaton's answer into the controls; the log entry of the position (the typed answer
    // as the box holds it, else the automaton's entry).
    virtual QString take(const automaton::Answer& a) = 0;
    // The fixed left edges and widths of the answer texts, applied after the scaling, unscaled.
    virtual void fixEdges() {}
    // The controls of the panel that are scaled with the screen (its direct children and those
    // of its answer strip).
    QList<QWidget*> scaledControls() const;
    // As large as its visible controls, from the area's top-left corner.
    void fit();
    // The first of its shown controls that take the keyboard, in reading order (nullptr: none).
    QWidget* firstControl() const;

Q_SIGNALS:
    // The focus goes to the recording button (an option's text clicked, a list entry chosen, a
    // one-answer question shown).
    void toRecordButton();

protected:
    QWidget* strip_ = nullptr;  // the answer strip of matching and ordering (Pictip4, Pictip5)

private:
    int kind_;
};

// The panels, one per answer kind (tipotvet::); panel(k) is nullptr for any other kind.
class AnswerPanels {
public:
    explicit AnswerPanels(QWidget* area);
    AnswerPanel* panel(int kind) const {
        return kind >= 1 && kind <= tipotvet::Count ? panels_[std::size_t(kind - 1)] : nullptr;
    }
    const std::array<AnswerPanel*, tipotvet::Count>& all() const { return panels_; }

private:
    std::array<AnswerPanel*, tipotvet::Count> panels_{};
};

}  // namespace exam
