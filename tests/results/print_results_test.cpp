// Printing from the results screen: the line-by-line results of kinds 0 and 1, the window's image
// for the rating kinds, the automaton's answers over two pages, and nowhere to print. Printouts go
// to PDF files through the program's own printer service and are read back with poppler-utils
// (pdftotext, pdfinfo, pdfimages); the recording printer checks positions and fonts.
#include "results/printing.h"
#include "startup/variable.h"
#include "store/codes.h"
#include "support/fixture.h"
#include "ui/printer.h"
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <tuple>

using support::Env;
using support::ScreenId;

namespace {

// The results screen of an attempt of assessment kind tipcon, read back from its row.
QWidget* results(Env& env, int tipcon, bool aut = false) {
    auto& w = env.w();
    const int g = w.group(QStringLiteral("Группа 1"));
    const int u = w.user(g, QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("Иванович"), QString());
    builder::TestSpec t;
    t.scenario = QStringLiteral("Алгебра, раздел 1");
    t.tipcon = tipcon;
    t.msgcaption = QStringLiteral("Ваш рейтинг");
    for (int i = 0; i < 5; ++i) {
        t.msgzagolovok[i] = QStringLiteral("Уровень %1").arg(i + 1);
        t.msgraiting[i] = QStringLiteral("Текст уровня %1").arg(i + 1);
    }
    const int scen = w.test(t);
    variable::varopros = int(w.insert(QStringLiteral("test"), QStringLiteral("oprosi"),
                                      {{QStringLiteral("scenarioid"), scen},
                                       {QStringLiteral("polsovatelid"), u},
                                       {QStringLiteral("prerivan"), prerivan::Finished},
                                       {QStringLiteral("datebegin"), QDate(2026, 12, 22)},
                                       {QStringLiteral("timebegin"), QTime(10, 0, 0)},
                                       {QStringLiteral("timeend"), QTime(10, 12, 34)},
                                       {QStringLiteral("scentipcon"), tipcon},
                                       {QStringLiteral("ncomputer"), QStringLiteral("ТЕСТПК")},
                                       {QStringLiteral("nvopr"), 10},
                                       {QStringLiteral("npravil"), 7},
                                       {QStringLiteral("procent"), 70.0},
                                       {QStringLiteral("ocenka"), 4},
                                       {QStringLiteral("zachet"), QStringLiteral("Зачет")}}));
    variable::varaut = aut;
    return env.nav.open(ScreenId::frmresultat);
}

void click(Env& env, QWidget* w, const char* button) {
    env.child<QPushButton>(w, QString::fromLatin1(button))->click();
}

// The thirteen lines the results printout must show: caption, one blank, box text.
// As the PDF's text reads back: a line whose box is empty ends at its caption.
QStringList expectedLines(Env& env, QWidget* w) {
    QStringList out;
    for (const auto& p : results::printing::kResultPairs) {
        const QString box = env.child<QLineEdit>(w, QString::fromLatin1(p.box))->text();
        const QString caption = env.child<QLabel>(w, QString::fromLatin1(p.label))->text();
        out << (box.isEmpty() ? caption : caption + QLatin1Char(' ') + box);
    }
    return out;
}

// Printouts as PDF files in a folder of their own, read back with poppler-utils.
class PdfPrinter {
public:
    PdfPrinter() : printer_(platform::makeSystemPrinter(dir_.path() + QStringLiteral("/out"))) {}
    platform::Printer* get() { return printer_.get(); }
    QStringList files() const {
        QStringList out;
        for (const QString& f :
             QDir(dir_.path() + QStringLiteral("/out")).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name))
            out << dir_.path() + QStringLiteral("/out/") + f;
        return out;
    }
    // Every file in the folder, whatever its name (a half-written one too).
    QStringList everyFile() const {
        return QDir(dir_.path() + QStringLiteral("/out")).entryList(QDir::Files | QDir::Hidden);
    }
    QString only() const {
        const QStringList f = files();
        EXPECT_EQ(f.size(), 1) << "printouts: " << f.join(QLatin1Char(' ')).toStdString();
        return f.value(0);
    }

    static QString run(const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString();
        EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // The text of the pages first..last (0: all), one printed line a line, blanks inside kept.
    static QStringList lines(const QString& pdf, int first = 0, int last = 0) {
        QStringList args{QStringLiteral("-layout"), QStringLiteral("-nopgbrk")};
        if (first)
            args << QStringLiteral("-f") << QString::number(first) << QStringLiteral("-l") << QString::number(last);
        args << pdf << QStringLiteral("-");
        QStringList out = run(QStringLiteral("pdftotext"), args).split(QLatin1Char('\n'));
        for (QString& l : out) l = l.trimmed();  // the page's left edge is where pdftotext starts
        while (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
        while (!out.isEmpty() && out.first().isEmpty()) out.removeFirst();
        return out;
    }
    // The lines of one page of a printout in a monospace face, rebuilt from the words' boxes
    // (pdftotext -bbox) so that every blank counts: a word's column is its distance from the
    // left margin of 500 twips (25 pt) in character widths; a line that starts left of the
    // margin is counted from the page's edge.
    static QStringList monoLines(const QString& pdf, int page) {
        const QString xml =
            run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                                              QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")});
        static const QRegularExpression word(QStringLiteral(
            "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>"));
        QMap<qint64, QVector<std::tuple<double, double, QString>>> rows;  // by yMin in 1/100 pt
        for (auto it = word.globalMatch(xml); it.hasNext();) {
            const auto m = it.next();
            rows[qRound64(m.captured(2).toDouble() * 100)]
                << std::make_tuple(m.captured(1).toDouble(), m.captured(3).toDouble(), m.captured(4));
        }
        QStringList out;
        for (auto& row : rows) {
            std::sort(row.begin(), row.end());
            const double origin = std::get<0>(row.first()) >= 24.5 ? 25.0 : 0.0;
            QString line;
            for (const auto& [x0, x1, text] : row) {
                const double cell = (x1 - x0) / text.size();
                const int col = qRound((x0 - origin) / cell);
                while (line.size() < col) line += QLatin1Char(' ');
                line += text;
            }
            out << line;
        }
        return out;
    }
    static int pages(const QString& pdf) {
        const auto m =
            QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run(QStringLiteral("pdfinfo"), {pdf}));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    // Images on the pages: pdfimages -list, without its two header lines.
    static int images(const QString& pdf) {
        const QStringList l = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return int(l.size()) - 2;
    }

private:
    QTemporaryDir dir_;
    std::unique_ptr<platform::Printer> printer_;
};

TEST(Printing, MarkAndPassResultsPrintLineByLine) {
    for (int tipcon : {tipcon::Mark, tipcon::PassFail}) {
        SCOPED_TRACE(tipcon);
        Env env;
        PdfPrinter pdf;
        env.s.printer = pdf.get();
        QWidget* w = results(env, tipcon);
        click(env, w, "cmdresprint");
        const QString file = pdf.only();
        EXPECT_EQ(env.messages.shown, QStringList{QStringLiteral("Распечатка записана в файл ") + file});
        EXPECT_EQ(PdfPrinter::pages(file), 1);
        QStringList want{QStringLiteral("Результаты тестирования:"), QString()};
        want << expectedLines(env, w);
        EXPECT_EQ(PdfPrinter::lines(file), want);
        // The texts are those of the screen: kind 0's mark, kind 1's pass word.
        EXPECT_TRUE(want.contains(tipcon == tipcon::Mark ? QStringLiteral("Оценка: 4 (хорошо)")
                                                         : QStringLiteral("Зачет/Незачет: Зачет")))
            << want.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(PdfPrinter::images(file), 0);
    }
}

TEST(Printing, ResultsLinesStandAtTheirPlacesIn14Point) {
    Env env;
    QWidget* w = results(env, tipcon::Mark);
    click(env, w, "cmdresprint");
    ASSERT_EQ(env.printer.jobs.size(), 1);
    const auto& job = env.printer.jobs[0];
    EXPECT_TRUE(job.ended);
    EXPECT_EQ(job.pages, 1);
    ASSERT_EQ(job.lines.size(), 15);
    EXPECT_EQ(job.lines[0].y, 1000);
    int y = 0;
    for (const auto& l : job.lines) {
        EXPECT_EQ(l.x, 1000) << l.text.toStdString();
        EXPECT_EQ(l.pointSize, 14);
        EXPECT_EQ(l.family, QStringLiteral("Arial")) << "the face is not set";
        EXPECT_GT(l.y, y - 1);
        y = l.y + 1;
    }
    EXPECT_EQ(job.lines[2].text, QStringLiteral("Тест: Алгебра, раздел 1"));
    EXPECT_EQ(job.lines[14].text, QStringLiteral("Зачет/Незачет: ")) << "a mark test has no pass word";
}

TEST(Printing, RatingResultsPrintTheWindowsImageOnOnePage) {
    for (int tipcon : {tipcon::Rating, tipcon::RatingPositive, tipcon::RatingSquares}) {
        SCOPED_TRACE(tipcon);
        Env env;
        PdfPrinter pdf;
        env.s.printer = pdf.get();
        QWidget* w = results(env, tipcon);
        click(env, w, "cmdresprint");
        const QString file = pdf.only();
        EXPECT_EQ(env.messages.shown, QStringList{QStringLiteral("Распечатка записана в файл ") + file});
        EXPECT_EQ(PdfPrinter::pages(file), 1);
        EXPECT_GE(PdfPrinter::images(file), 1);
        EXPECT_TRUE(PdfPrinter::lines(file).isEmpty()) << "nothing printed but the image";
    }
    // The image is the whole window, as it stands.
    Env env;
    QWidget* w = results(env, tipcon::Rating);
    click(env, w, "cmdresprint");
    ASSERT_EQ(env.printer.jobs.size(), 1);
    ASSERT_EQ(env.printer.jobs[0].images.size(), 1);
    EXPECT_TRUE(env.printer.jobs[0].lines.isEmpty());
    EXPECT_EQ(env.printer.jobs[0].images[0].size(), w->grab().size());
    EXPECT_TRUE(env.printer.jobs[0].ended);
}

// The log of a 60-question attempt, with entries of every answer kind's form.
QStringList longLog() {
    const QStringList forms = {QStringLiteral("3"), QStringLiteral("5,2,"), QStringLiteral("абракадабра"),
                               QStringLiteral("3б,1а,2в,"), QStringLiteral("2,2,1,")};
    QStringList log;
    for (int i = 0; i < 60; ++i) log << forms[i % forms.size()];
    return log;
}

TEST(Printing, AutomatonAnswersRunOntoASecondPage) {
    Env env;
    PdfPrinter pdf;
    env.s.printer = pdf.get();
    QWidget* w = results(env, tipcon::RatingSquares, true);  // kind 4: the question box holds "из", the log counts
    variable::varautotvet = longLog();
    click(env, w, "cmdautres");
    const QString file = pdf.only();
    EXPECT_EQ(env.messages.shown, QStringList{QStringLiteral("Распечатка записана в файл ") + file});
    EXPECT_EQ(PdfPrinter::pages(file), 2);
    const QStringList one = PdfPrinter::monoLines(file, 1), two = PdfPrinter::monoLines(file, 2);
    ASSERT_FALSE(one.isEmpty());
    EXPECT_EQ(one[0], QStringLiteral("Пользователь: Иванов Иван Иванович"));
    // Every further line: a blank, the number, two blanks and the entry, in order over both pages.
    const QStringList numbered = one.mid(1) + two;
    ASSERT_EQ(numbered.size(), 60);
    for (int i = 1; i <= 60; ++i) EXPECT_EQ(numbered[i - 1], QStringLiteral(" %1  %2").arg(i).arg(longLog()[i - 1]));
    EXPECT_GT(two.size(), 0);
    EXPECT_FALSE(two.join(QLatin1Char('\n')).contains(QStringLiteral("Пользователь")))
        << "the user line is on the first page only";
}

TEST(Printing, AutomatonPrintoutFormAndPageBreaks) {
    Env env;
    QWidget* w = results(env, tipcon::Mark, true);
    variable::varautotvet = longLog();
    click(env, w, "cmdautres");
    ASSERT_EQ(env.printer.jobs.size(), 1);
    const auto& job = env.printer.jobs[0];
    EXPECT_TRUE(job.ended);
    ASSERT_EQ(job.lines.size(), 61);
    EXPECT_EQ(job.lines[0].text, QStringLiteral("Пользователь: Иванов Иван Иванович"));
    EXPECT_EQ(job.lines[0].y, 500);
    EXPECT_EQ(job.lines[0].x, 0);  // left where it is: the left edge
    EXPECT_EQ(job.lines[3].text, QStringLiteral(" 3  абракадабра"));
    EXPECT_EQ(job.lines[60].text, QStringLiteral(" 60  2,2,1,"));
    int lastY = 0, page = 1;
    for (int i = 0; i < job.lines.size(); ++i) {
        const auto& l = job.lines[i];
        EXPECT_EQ(l.family, QStringLiteral("courier new cyr"));
        EXPECT_EQ(l.pointSize, 12);
        if (i > 0) EXPECT_EQ(l.x, 500);
        if (l.page != page) {
            // A new page only once the line before left the position past 15000 twips.
            EXPECT_GT(lastY, 15000) << "line " << i;
            EXPECT_EQ(l.y, 500) << "line " << i;
            page = l.page;
        } else if (i > 0) {
            EXPECT_LE(lastY, 15000) << "line " << i << " should have begun a new page";
        }
        lastY = l.y + 288;  // the recording printer's line height at 12 point
    }
    EXPECT_EQ(job.pages, 2);
    EXPECT_EQ(job.lines.last().page, 2);

    // A log that ends just past the lower limit begins no empty page after its last line.
    env.printer.jobs.clear();
    variable::varautotvet = longLog().mid(0, 50);
    click(env, w, "cmdautres");
    ASSERT_EQ(env.printer.jobs.size(), 1);
    EXPECT_EQ(env.printer.jobs[0].lines.size(), 51);
    EXPECT_EQ(env.printer.jobs[0].pages, 1);
}

// Writing more than `bytes` to any file fails, as on a full disk (root included), while it lives.
class FullDisk {
public:
    explicit FullDisk(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit tiny = old_;
        tiny.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &tiny);
    }
    ~FullDisk() { setrlimit(RLIMIT_FSIZE, &old_); }

private:
    rlimit old_{};
};

TEST(Printing, APrintoutThatCannotBeWrittenIsReportedAndLeavesNoFile) {
    const struct {
        int tipcon;
        const char* button;
    } cases[] = {{tipcon::Mark, "cmdresprint"}, {tipcon::Rating, "cmdresprint"}, {tipcon::PassFail, "cmdautres"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        Env env;
        PdfPrinter pdf;
        env.s.printer = pdf.get();
        QWidget* w = results(env, c.tipcon, true);
        variable::varautotvet = longLog().mid(0, 5);
        {
            FullDisk full(512);
            click(env, w, c.button);
        }
        ASSERT_EQ(env.messages.shown.size(), 1);
        EXPECT_TRUE(env.messages.shown[0].startsWith(QStringLiteral("Печать не выполнена: Не удалось записать файл ")))
            << env.messages.shown[0].toStdString();
        EXPECT_TRUE(pdf.files().isEmpty()) << "no empty or cut-off printout stays";
        EXPECT_TRUE(pdf.everyFile().isEmpty()) << pdf.everyFile().join(QLatin1Char(' ')).toStdString();
        // With room on the disk again the same button prints, and says into which file.
        env.messages.clear();
        click(env, w, c.button);
        EXPECT_GT(PdfPrinter::pages(pdf.only()), 0);
        EXPECT_EQ(env.messages.shown, QStringList{QStringLiteral("Распечатка записана в файл ") + pdf.only()});
    }
}

TEST(Printing, AFailedEndOfTheDocumentIsReported) {
    Env env;
    env.printer.failEndWith = QStringLiteral("Не удалось завершить документ.");
    QWidget* w = results(env, tipcon::Mark, true);
    variable::varautotvet = QStringList{QStringLiteral("1")};
    click(env, w, "cmdresprint");
    click(env, w, "cmdautres");
    EXPECT_EQ(env.messages.shown,
              QStringList(2, QStringLiteral("Печать не выполнена: Не удалось завершить документ.")));
    EXPECT_EQ(env.nav.current(), w);
}

TEST(Printing, NowhereToPrintSaysSoAndChangesNothing) {
    Env env;
    env.printer.failWith = QStringLiteral("Принтер не установлен. Печать невозможна.");
    QWidget* w = results(env, tipcon::Mark, true);
    variable::varautotvet = QStringList{QStringLiteral("1"), QStringLiteral("2")};
    const QStringList before = expectedLines(env, w);
    click(env, w, "cmdresprint");
    click(env, w, "cmdautres");
    EXPECT_EQ(env.messages.shown, QStringList(2, QStringLiteral("Принтер не установлен. Печать невозможна.")));
    EXPECT_TRUE(env.printer.jobs.isEmpty());
    EXPECT_EQ(expectedLines(env, w), before);
    EXPECT_EQ(variable::varautotvet.size(), 2);
    EXPECT_EQ(env.nav.current(), w);
    // Without any printer service at all, the same message.
    env.messages.clear();
    env.s.printer = nullptr;
    click(env, w, "cmdresprint");
    EXPECT_EQ(env.messages.shown, QStringList{QStringLiteral("Принтер не установлен. Печать невозможна.")});
}

}  // namespace
