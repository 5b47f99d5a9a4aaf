/*
 * Makes a load run's database under a random name, fills it from the data directory and later
 * drops it with its roles; a statement failing in exec() throws and ends the sequence.
 */
#include "loadkit/server_run.h"
#include "store/serveradmin.h"
#include <QRandomGenerator>

namespace loadkit {

ServerRun ServerRun::create(const QString& admin, const QString& dataDir) {
    ServerRun srv;
    srv.admin = admin;
    // Eight hexadecimal digits padded with zeros: 0x1a2b gives zvbench_00001a2b, a name that needs
    // no quoting in SQL.
    srv.dbname = QStringLiteral("zvbench_%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    srv.role = srv.dbname;
    srv.password = QStringLiteral("p%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    exec(srv.admin, QStringLiteral("CREATE DATABASE %1").arg(srv.dbname));
    // The proctor's console's login too (ROLE_proctor, the same password), for bench/proctor.
    store::createServerDatabase(srv.adminDb(), srv.role, srv.password, {}, srv.password);
    store::copyDirectoryToServer(dataDir, srv.adminDb());
    for (int k = 0; k < 4; ++k) exec(srv.admin, QStringLiteral("CHECKPOINT; SELECT pg_switch_wal()"));
    exec(srv.admin, QStringLiteral("CHECKPOINT"));
    return srv;
}

void ServerRun::drop() const {
    // The database goes first, since PostgreSQL refuses to drop a role on which objects still
    // depend; FORCE ends sessions still connected.
    exec(admin, QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(dbname));
    exec(admin, QStringLiteral("DROP ROLE %1").arg(dbname));
    exec(admin, QStringLiteral("DROP ROLE IF EXISTS %1").arg(store::proctorAccount(dbname)));
}

}  // namespace loadkit
