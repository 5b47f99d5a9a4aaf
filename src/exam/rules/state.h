#pragma once
// The state of one attempt on the test screen: the question and option tables, the presentation
// order, the per-position status arrays and counters, and the working state of the question on
// screen. Plain data: loading, presentation, judging, recording and scoring all work on it, and
// tests build it without a window.
//
// Arrays that the system indexes from 1 are Arr1 (a(1) is the first entry); positions p and
// question numbers q run 1..nvopr.
#include <QString>
#include <QTime>
#include <QVariant>
#include <QVector>

namespace exam {

template <typename T>
class Arr1 {
public:
    Arr1() = default;
    explicit Arr1(int n, T fill = T()) : v_(n, fill) {}
    void resize(int n, T fill = T()) { v_ = QVector<T>(n < 0 ? 0 : n, fill); }
    int size() const { return v_.size(); }
    T& operator()(int i) { return v_[i - 1]; }
    const T& operator()(int i) const { return v_[i - 1]; }
    const QVector<T>& vec() const { return v_; }
    QVector<T>& vec() { return v_; }

private:
    QVector<T> v_;
};

// A row of masvopr (the attempt's questions ordered by numvopr).
struct Question {
    qint64 voprosid = 0;
    QString vopros;    // question text (empty when missing)
    int tipotvet = 0;  // answer kind 1..5
    int numvopr = 0;
    QVariant timevopr;   // the question's own limit (QTime), null when empty
    int tipvopros = 0;   // presentation kind; 0 when empty
    QString linkvopros;  // file of a complex question
};

// A row of masalotvet (every option row of every marked question, by voprosid then alnum).
// Empty cells read as 0 / empty text / false.
struct OptionRow {
    qint64 voprosid = 0;
    QString alotvet;
    QString sootvet;
    int alnum = 0;
    int sonum = 0;
    int pornomer = 0;
    int blok = 0;
    bool pravilnost = false;
};

// Working state of the question on screen, filled at every display.
struct QuestionState {
    int tipotvet = 0;
    qint64 nvoprosid = 0;
    int nalotvet = 0;
    int nsootvet = 0;
    Arr1<QString> masaltext{9};    // option text by alnum
    Arr1<QString> massoottext{6};  // matching: right-column text by sonum
    Arr1<int> masalrnd;            // slot k shows alnum masalrnd(k)
    Arr1<int> massootrnd;          // matching: row k shows sonum massootrnd(k)
    int npravalnum = 0;            // one answer: alnum of the right option
    int masalinfo[10][2] = {};     // [k][0] alnum, [k][1] pornomer of option row k (1..9)
    int nprav = 0;                 // kinds 2-5: number of right rows
    Arr1<int> maspravalnum{9};     // several answers: alnum of each right option
    Arr1<QString> maspravtext{9};  // typed answer: accepted texts
    int maspravpara[2][7] = {};    // matching: [0][k] alnum, [1][k] sonum, k = 1..nprav
    int maspravpor[2][10] = {};    // ordering: [0][k] alnum, [1][k] pornomer (place), k = 1..nprav
    int ntopotvet = 0;             // twips: just below the question text
    QTime timevopr;                // the question's limit (only under per-question limits)
    QTime timepokaz;               // when the question was put on screen
    qint64 shownElapsedMs = 0;     // the same moment on the elapsed clock
};

struct AttemptState {
    int nvoprvsego = 0;
    QVector<qint64> masvoprid;  // voprosid of every marked question, 0-based
    Arr1<int> masvybor;
    int nvopr = 0;
    QVector<Question> masvopr;  // 0-based rows: question number q is masvopr[q - 1]
    int nalotvetvsego = 0;
    QVector<OptionRow> masalotvet;  // 0-based rows
    Arr1<int> masporyadok;          // position p shows question number masporyadok(p)
    Arr1<int> masotvet;             // 1 when the position's question has an answer record
    Arr1<bool> maspravil;           // the recorded answer was judged right
    int notvet = 0;
    int nneprav = 0;
    int nindex = 1;
    QString masbukva[8] = {QString(),           QStringLiteral("а"), QStringLiteral("б"), QStringLiteral("в"),
                           QStringLiteral("г"), QStringLiteral("д"), QStringLiteral("е"), QString()};
    QuestionState cur;  // the question on screen
    // Rating by squares: the credit and the partly-right mark of the answer recorded at each
    // position, so that answering a question again replaces its credit (setSquaresCredit).
    Arr1<double> mascredit;
    Arr1<bool> maspartly;

    const Question& questionAt(int position) const { return masvopr[masporyadok(position) - 1]; }
    // The tally of wrong answers: the answered positions less those judged right.
    void recountWrong() {
        int right = 0;
        for (int p = 1; p <= maspravil.size(); ++p)
            if (maspravil(p)) ++right;
        nneprav = notvet - right;
    }
};

}  // namespace exam
