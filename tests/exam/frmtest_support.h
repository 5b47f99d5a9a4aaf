/*
 * Writes a test, its questions and an attempt row straight to the databases, sets the globals in
 * variable to match, and then works the opened screen through its named controls. A test calls
 * start() before open(), and start() leaves the attempt's id in variable::varopros, which
 * record(), records() and attempt() use to find their rows. Answers go in through pick, tick,
 * type, match, order or boxes, and press() then clicks cmdrecnext. A text that pick, tick, match
 * or order cannot find is reported without stopping the test.
 */
#pragma once
// What the test-screen tests share: a test and an attempt row made by code with the context
// filled as attempt creation fills it, the screen opened through the navigator, answers put into
// the controls by what they show (the option order is random), and the records read back.
#include "exam/screen/frmtest.h"
#include "exam/screen/strip.h"
#include "startup/variable.h"
#include "store/codes.h"
#include "support/fixture.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <ostream>

namespace ft {

using builder::OptionSpec;
using builder::QuestionSpec;
using builder::TestSpec;

using builder::option;
using builder::pairOption;
using builder::question;
using builder::yesNo;

// A picture of the given size, as a PNG file's bytes.
inline QByteArray png(int width, int height, Qt::GlobalColor color = Qt::yellow) {
    QImage img(width, height, QImage::Format_RGB32);
    // A new QImage holds uninitialised memory, so the fill is what makes the bytes the same on
    // every run.
    img.fill(color);
    QByteArray bytes;
    // The buffer writes into bytes without owning it, so bytes has to be declared first and
    // outlive it.
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// The questions the tests use.
// q under a document or medium: the file in the data directory.
inline QuestionSpec withObject(QuestionSpec q, const QString& file) {
    // q came by value, so the change stays in the returned copy and the caller's question is
    // untouched.
    q.tipvopros = 1;
    q.linkvopros = file;
    return q;
}
// The right option carries 2 and the wrong ones 0 or -1, so a wrong choice with a negative value
// can be told from a neutral one.
inline QuestionSpec kind1Capital() {
    return question(1, QStringLiteral("Столица России?"),
                    {option(QStringLiteral("Казань"), 1, false, 0), option(QStringLiteral("Самара"), 2, false, -1),
                     option(QStringLiteral("Москва"), 3, true, 2), option(QStringLiteral("Омск"), 4, false, 0)});
}
// The two right options carry 1 each, 3 carries -1 and 5 carries 0: the right set adds up to 2,
// while 2 together with 3 adds up to 0.
inline QuestionSpec kind2Even() {
    return question(2, QStringLiteral("Какие числа чётные?"),
                    {option(QStringLiteral("2"), 1, true, 1), option(QStringLiteral("3"), 2, false, -1),
                     option(QStringLiteral("4"), 3, true, 1), option(QStringLiteral("5"), 4, false, 0)});
}
// Both options are marked right: they are two spellings of the same answer.
inline QuestionSpec kind3Capital() {
    return question(3, QStringLiteral("Введите столицу России."),
                    {option(QStringLiteral("Москва"), 1, true), option(QStringLiteral("г. Москва"), 2, true)});
}
// The left text with number 1 comes twice, the second time in a false pair, so three left texts
// face four right ones and one right text is left over.
inline QuestionSpec kind4Capitals() {
    return question(4, QStringLiteral("Страны и столицы."),
                    {pairOption(QStringLiteral("Франция"), 1, QStringLiteral("Париж"), 1, true),
                     pairOption(QStringLiteral("Италия"), 2, QStringLiteral("Рим"), 2, true),
                     pairOption(QStringLiteral("Испания"), 3, QStringLiteral("Мадрид"), 3, true),
                     pairOption(QStringLiteral("Франция"), 1, QStringLiteral("Берлин"), 4, false)});
}
// The last argument is the place in the right order (Утро 1, День 2, Вечер 3), which differs from
// the order of entry.
inline QuestionSpec kind5Day() {
    return question(5, QStringLiteral("Части суток по порядку."),
                    {option(QStringLiteral("Вечер"), 1, true, 3), option(QStringLiteral("Утро"), 2, true, 1),
                     option(QStringLiteral("День"), 3, true, 2)});
}

// The fixture: one data directory, one examinee, the layout of a 1280-pixel screen.
class Screen : public ::testing::Test {
public:
    void SetUp() override { env.s.screenWidth = 1280; }
    // Runs while env is still alive, so the screens are closed before the objects in it are
    // destroyed.
    void TearDown() override { env.closeScreens(); }

    support::Env env;
    int sid = 0, uid = 0;

    // A document `name` in the data directory whose conversion is a PDF made by code.
    void convertedDocument(const QString& name) {
        const QString pdf = env.tmp.path() + QStringLiteral("/converted.pdf");
        {
            // The inner block ends the painter first and the writer after it, so the PDF is
            // complete before its path is handed on. The path is fixed: a second call overwrites
            // the PDF of the first.
            QPdfWriter pw(pdf);
            QPainter painter(&pw);
            painter.drawText(QPointF(100, 100), QStringLiteral("Закон Ома"));
        }
        support::writeFile(env.data.dir + QLatin1Char('/') + name, QByteArray("doc"));
        // The key has to be the same full path as that of the file written above, whose content is
        // only a placeholder.
        env.documents.pdfs.insert(env.data.dir + QLatin1Char('/') + name, pdf);
    }
    QVector<int> vids;  // voprosid of each question, in the order given

    // The test, its questions (numvopr in the order given) and an attempt row, with the context
    // filled as attempt creation fills it. Returns varopros.
    int start(TestSpec t, const QVector<QuestionSpec>& qs, int ballmin = 0, int ballmax = 0) {
        // Done before the test is stored, so that the row and varnumvop agree: a test asking for
        // 10 with 2 questions given gets 2.
        t.numvop = qMin(t.numvop, int(qs.size()));  // as the test choice caps it
        sid = env.w().test(t);
        vids.clear();
        int n = 0;
        for (QuestionSpec q : qs) {
            q.numvopr = ++n;
            vids << env.w().question(sid, q);
        }
        // A second start() in the same test keeps the examinee, so several attempts can belong to
        // one person; sid and vids are replaced each time.
        if (!uid)
            uid = env.w().user(env.w().group(QStringLiteral("Группа 1")), QStringLiteral("Иванов"),
                               QStringLiteral("Иван"), QStringLiteral("Иванович"), QString());
        using namespace variable;
        varpolsovatelid = uid;
        varscenarioid = sid;
        varscenario = t.scenario;
        vartipcon = t.tipcon;
        varporvoprosov = t.porvoprosov;
        varnaprav = t.naprav;
        varindik = t.indik;
        varlimscen = t.limscen;
        varlimvopr = t.limvopr;
        // Turns the time of day into seconds: 1:00:00 gives 3600, and an invalid QTime gives 0.
        setTimescenSeconds(QTime(0, 0, 0).secsTo(t.timescen));
        varnumvop = t.numvop;
        varprevent2 = t.prevent2;
        varcriteria = t.tipcon == tipcon::PassFail ? t.criteriazachet : t.criteria3;
        varballmin = ballmin;
        // For RatingSquares the ballmax argument is ignored and the capped number of questions is
        // used.
        varballmax = t.tipcon == tipcon::RatingSquares ? t.numvop : ballmax;
        // The globals outlive an attempt, so the running totals are cleared here for a second
        // start() in one test.
        varball = 0;
        varnpravilnepol = 0;
        varprerivan = prerivan::InProgress;
        // Read once, so that the date and the time stored below belong to the same moment.
        const QDateTime now = env.clock.now();
        // Comes after varballmax is set, because the row stores it as text in zachet.
        varopros = int(env.w().insert(QStringLiteral("test"), QStringLiteral("oprosi"),
                                      {{QStringLiteral("scenarioid"), sid},
                                       {QStringLiteral("polsovatelid"), uid},
                                       {QStringLiteral("prerivan"), prerivan::InProgress},
                                       {QStringLiteral("datebegin"), now.date()},
                                       {QStringLiteral("timebegin"), now.time()},
                                       {QStringLiteral("scentipcon"), t.tipcon},
                                       {QStringLiteral("ncomputer"), env.s.computerName},
                                       {QStringLiteral("zachet"), QString::number(varballmax)}}));
        return varopros;
    }

    // Null when the navigator gives back no screen or one of another class, so callers check it
    // before use.
    frmtest* open() { return qobject_cast<frmtest*>(env.nav.open(platform::ScreenId::frmtest)); }

    template <typename T>
    T* c(QObject* w, const QString& name) {
        return env.child<T>(w, name);
    }
    QLabel* label(QObject* w, const QString& name) { return c<QLabel>(w, name); }

    // Answers by what the controls show.
    void pick(frmtest* w, const QString& text) {
        for (int i = 0; i < 8; ++i)
            if (label(w, QStringLiteral("Lbltip1alotvet_%1").arg(i))->text() == text) {
                // setChecked emits toggled but not clicked, so only handlers of toggled run here.
                c<QRadioButton>(w, QStringLiteral("Opt1_%1").arg(i))->setChecked(true);
                return;
            }
        ADD_FAILURE() << "no option " << text.toStdString();
    }
    // Boxes are only ever checked, so those ticked earlier stay ticked. A missing text is reported
    // and the remaining ones are still tried.
    void tick(frmtest* w, const QStringList& texts) {
        for (const QString& t : texts) {
            bool found = false;
            for (int i = 0; i < 9 && !found; ++i)
                if (label(w, QStringLiteral("lbltip2alotvet_%1").arg(i))->text() == t) {
                    c<QCheckBox>(w, QStringLiteral("Chk1_%1").arg(i))->setChecked(true);
                    found = true;
                }
            if (!found) ADD_FAILURE() << "no option " << t.toStdString();
        }
    }
    void type(frmtest* w, const QString& text) { c<QLineEdit>(w, QStringLiteral("txttip3otvet"))->setText(text); }
    // Matching: each left text gets the letter under which its right text is shown.
    void match(frmtest* w, const QVector<QPair<QString, QString>>& pairs) {
        // Indexed by the row of the right text: row 0 is "а", row 2 is "в".
        static const QString letters[6] = {QStringLiteral("а"), QStringLiteral("б"), QStringLiteral("в"),
                                           QStringLiteral("г"), QStringLiteral("д"), QStringLiteral("е")};
        // For the pair Франция and Париж, with Париж shown in lbltip4soot_2, the box in the row of
        // Франция gets "в".
        for (const auto& [left, right] : pairs) {
            int slot = -1, row = -1;
            for (int i = 0; i < 5; ++i)
                if (label(w, QStringLiteral("lbltip4alotvet_%1").arg(i))->text() == left) slot = i;
            for (int j = 0; j < 6; ++j)
                if (label(w, QStringLiteral("lbltip4soot_%1").arg(j))->text() == right) row = j;
            if (slot < 0 || row < 0) {
                ADD_FAILURE() << "no pair " << left.toStdString() << " " << right.toStdString();
                continue;
            }
            // If the box is not editable, a text missing from its list leaves the choice as it
            // was, with no error.
            c<QComboBox>(w, QStringLiteral("Cbotip4otvet_%1").arg(slot))->setCurrentText(letters[row]);
        }
    }
    // Ordering: place k gets the number under which texts[k - 1] is shown.
    void order(frmtest* w, const QStringList& texts) {
        // With День, Вечер, Утро shown as 1, 2, 3, the order Утро, День, Вечер puts 3, 1, 2 into
        // the boxes.
        for (int k = 0; k < texts.size(); ++k) {
            int n = 0;
            for (int i = 0; i < 9; ++i)
                if (label(w, QStringLiteral("lbltip5alotvet_%1").arg(i))->text() == texts[k]) n = i + 1;
            if (!n) ADD_FAILURE() << "no item " << texts[k].toStdString();
            c<QComboBox>(w, QStringLiteral("cbotip5otvet_%1").arg(k))->setCurrentText(QString::number(n));
        }
    }
    // Unlike match() and order(), this looks nothing up: texts[0] goes as it stands into the box
    // numbered 0, and so on.
    void boxes(frmtest* w, const QString& prefix, const QStringList& texts) {
        for (int k = 0; k < texts.size(); ++k)
            c<QComboBox>(w, QStringLiteral("%1_%2").arg(prefix).arg(k))->setCurrentText(texts[k]);
    }
    void press(frmtest* w) {
        // click() runs the directly connected handlers before it returns and does nothing on a
        // disabled button.
        c<QPushButton>(w, QStringLiteral("cmdrecnext"))->click();
        support::flushDeletes();
    }

    // The answer record of question i (0-based into vids) as "itog=.. reserv=.. [text=«..»] alN=V".
    QString record(int i) {
        // The column order matters: al1 is at index 4, which the loop below reaches as 3 + k.
        // timeotvet is read but not put into the result. An index outside vids queries for
        // voprosid 0.
        const auto rows = env.w().select(
            QStringLiteral("otveti"),
            QStringLiteral("SELECT itog, reserv, textotvet, timeotvet, al1, al2, al3, al4, al5, al6, al7, al8, al9 "
                           "FROM otveti WHERE oprosid = ? AND voprosid = ?"),
            {variable::varopros, vids.value(i)});
        if (rows.isEmpty()) return QStringLiteral("none");
        // Kept apart from "none", so a doubled record shows up in a comparison and is not hidden
        // by its first row.
        if (rows.size() > 1) return QStringLiteral("several");
        const auto& r = rows[0];
        auto v = [](const QVariant& x) { return x.isValid() ? x.toString() : QStringLiteral("null"); };
        QString s = QStringLiteral("itog=%1 reserv=%2").arg(v(r[0]), v(r[1]));
        if (r[2].isValid()) s += QStringLiteral(" text=«%1»").arg(r[2].toString());
        // Null columns are left out: with only al1 and al3 set to 1, the string ends in "al1=1
        // al3=1".
        for (int k = 1; k <= 9; ++k)
            if (r[3 + k].isValid()) s += QStringLiteral(" al%1=%2").arg(k).arg(r[3 + k].toString());
        return s;
    }
    int records() {
        // count(*) gives one row even when nothing matches, so [0][0] exists and the result is
        // then 0.
        return int(env.w()
                       .select(QStringLiteral("otveti"),
                               QStringLiteral("SELECT count(*) FROM otveti WHERE oprosid = ?"),
                               {variable::varopros})[0][0]
                       .toLongLong());
    }
    // The attempt row's columns named in `keys` ("prerivan nvopr procent ..."), as "key=value ...".
    QString attempt(const QString& keys) {
        // The names go into the SQL text, since column names cannot be bound as values; the result
        // keeps their order.
        const QStringList names = keys.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const auto rows = env.w().select(
            QStringLiteral("test"), QStringLiteral("SELECT %1 FROM oprosi WHERE oprosid = ?").arg(names.join(", ")),
            {variable::varopros});
        if (rows.isEmpty()) return QStringLiteral("none");
        QStringList out;
        for (int i = 0; i < names.size(); ++i) {
            const QVariant& x = rows[0][i];
            // procent is cut to seven significant digits as a float, so two thirds reads 66.66667
            // and a whole hundred reads 100.
            QString text = !x.isValid()                           ? QStringLiteral("null")
                           : names[i] == QLatin1String("procent") ? QString::number(x.toFloat(), 'g', 7)
                                                                  : x.toString();
            out << names[i] + QLatin1Char('=') + text;
        }
        return out.join(QLatin1Char(' '));
    }
};

}  // namespace ft
