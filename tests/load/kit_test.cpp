// The load kit's answer check on files it cannot read as it expects: a fault of the file or of
// the statement is reported as an error, never counted as an answer without its record.
#include "loadkit/workstations_kit.h"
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

}  // namespace
