#pragma once
// The codes the shared database stores as numbers, named. The values are those of the stored
// columns and of the global context fields that mirror them.

// oprosi.prerivan and varprerivan: how an attempt stands or ended.
namespace prerivan {
constexpr int InProgress = 0;   // open: created or resumed, not yet ended
constexpr int Finished = 1;     // answered to the end
constexpr int TimeOut = 2;      // the whole-test time ran out
constexpr int Interrupted = 3;  // left by the examinee, may be resumed
constexpr int EndedEarly = 4;   // ended by the early-termination rule
}  // namespace prerivan

// scenarii.tipcon, oprosi.scentipcon and vartipcon: the kind of assessment.
namespace tipcon {
constexpr int Mark = 0;            // "Оценка": a mark 2-5
constexpr int PassFail = 1;        // "Зачет/Незачет"
constexpr int Rating = 2;          // "Рейтинг": by points
constexpr int RatingPositive = 3;  // "Рейт.-полож.ответы": by positive points
constexpr int RatingSquares = 4;   // "Рейт.-квадрат": with partial credit
}  // namespace tipcon

// otveti.itog: the verdict of an answer.
namespace itog {
constexpr int Wrong = 0;
constexpr int Right = 1;
constexpr int QuestionTimeOut = 2;  // the question's own time ran out
}  // namespace itog

// voprosi.tipotvet: the answer kind of a question. Each kind's rules are described once, in the
// test screen's table of kinds (exam/rules/kinds.h).
namespace tipotvet {
constexpr int One = 1;       // one answer of several options
constexpr int Several = 2;   // several answers
constexpr int Typed = 3;     // a typed answer
constexpr int Matching = 4;  // matching two columns
constexpr int Ordering = 5;  // putting in order
constexpr int Count = 5;     // the kinds are 1..Count
}  // namespace tipotvet
