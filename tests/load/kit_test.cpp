// The load kit's answer check on files it cannot read as it expects: a fault of the file or of
// the statement is reported as an error, never counted as an answer without its record.
#include "loadkit/workstations_kit.h"
#include "store/codes.h"
#include "support/fixture.h"
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

struct Case {
    const char* name;
    QStringList ddl;  // run on OTVETI.MDB before the check
    bool fails;       // the check reports an error
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class AnswerCheck : public ::testing::TestWithParam<Case> {};

TEST_P(AnswerCheck, ReportsAnUnreadableRecordAsAnError) {
    const Case c = GetParam();
    support::Env env;
    const QString otveti = env.data.otveti();
    for (const QString& sql : c.ddl) loadkit::query(otveti, sql);
    loadkit::WorkerLog log;
    loadkit::Expected e;
    e.opros = 7;
    e.vopros = 3;
    log.answers << e;
    if (c.fails) {
        EXPECT_THROW(loadkit::checkAnswers(otveti, {log}), std::runtime_error);
        return;
    }
    const loadkit::AnswerCheck check = loadkit::checkAnswers(otveti, {log});
    EXPECT_EQ(check.missing, 1);
    EXPECT_EQ(check.examples, QStringList{QStringLiteral("logged answer (7, 3) has no record")});
}

const QString kKeep = QStringLiteral("ALTER TABLE otveti RENAME TO kept");
const QString kRecord = QStringLiteral("INSERT INTO kept (oprosid, voprosid, itog) VALUES (7, 3, 0)");

INSTANTIATE_TEST_SUITE_P(
    Files, AnswerCheck,
    ::testing::Values(Case{"no_record", {}, false},
                      // The statement cannot be prepared: the columns are not there.
                      Case{"columns_missing",
                           {kKeep, QStringLiteral("CREATE VIEW otveti AS SELECT oprosid, voprosid FROM kept")},
                           true},
                      // The record is there but reading it fails.
                      Case{"record_unreadable",
                           {kKeep, kRecord,
                            QStringLiteral("CREATE VIEW otveti AS SELECT oprosid, voprosid, itog, reserv, timeotvet, "
                                           "json('{') AS textotvet, al1, al2, al3, al4, al5, al6, al7, al8, al9 "
                                           "FROM kept")},
                           true}),
    [](const auto& info) { return std::string(info.param.name); });

// A workstation killed after committing one change of an answer, then killed again while trying
// the next after resuming, leaves two tries after the last logged value: the stored record may
// hold either of them, and only a value nobody tried is wrong.
TEST(AnswerCheckTries, AnyChangeTriedAfterTheLastLoggedValueMayBeStored) {
    auto typed = [](const char* text) {
        loadkit::Expected e;
        e.opros = 7;
        e.vopros = 3;
        e.itog = itog::Wrong;
        e.hasText = true;
        e.text = QString::fromUtf8(text);
        return e;
    };
    loadkit::WorkerLog log;
    log.answers << typed("logged");
    log.tries << 1 << 1;
    log.tried << typed("committed, then killed") << typed("killed before its commit");
    const struct {
        const char* stored;
        int wrong;
    } cases[] = {{"logged", 0}, {"committed, then killed", 0}, {"killed before its commit", 0}, {"never tried", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        support::Env env;
        loadkit::query(env.data.otveti(),
                       QStringLiteral("INSERT INTO otveti (oprosid, voprosid, itog, textotvet) VALUES (7, 3, ?, ?)"),
                       {itog::Wrong, QString::fromUtf8(c.stored)});
        const loadkit::AnswerCheck check = loadkit::checkAnswers(env.data.otveti(), {log});
        EXPECT_EQ(check.missing, 0);
        EXPECT_EQ(check.wrongValues, c.wrong) << check.examples.join(QStringLiteral("; ")).toStdString();
    }
}

}  // namespace
