#pragma once
// One run of the data-directory tool (build/zorvet-db) as the import tests make it.
#include "support/fixture.h"
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

namespace importtest {

struct ToolRun {
    int code = -1;
    QString out, err;
};

inline ToolRun tool(const QStringList& args) {
    QProcess p;
    p.start(support::buildPath(QStringLiteral("zorvet-db")), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

}  // namespace importtest
