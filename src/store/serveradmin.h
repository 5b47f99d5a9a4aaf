#pragma once
// Making a server database for the workstations and moving a data directory into one and
// back. The administrator's connection string (CONNINFO) names the database and a role that may
// create schemas and roles; its password comes the ways libpq takes it (PGPASSWORD, a password
// file, or the string itself).
#include <QString>
#include <QStringList>

namespace store {

// The schemas of the three databases, by file: test32, otveti, voprpici.
QStringList serverSchemas();

// DDL of one schema's tables in the server's types (bigint, smallint for yes/no, date, time,
// timestamp, text, real, bytea), with the workstation's own tables (zorvet_meta, zorvet_commit);
// otveti has a unique key on (oprosid, voprosid).
QStringList serverSchemaDdl(const QString& schema);

// Makes the three schemas with their tables, the status texts and the format version, and the
// workstations' login role `account` with its password (sent as a SCRAM verifier, never in the
// clear) and only the rights it needs: read every table but the examinees' passwords; insert and
// update attempts, answers and the zorvet_ tables (delete too: spent commit tokens); no write to
// polsovateli, whose passwords only the password functions check and change (workstationRoleSql).
// A schema already there is 3204. Throws platform::Error.
// With fromDir, every table of that data directory is copied in too (as copyDirectoryToServer
// does), in the same transaction: the database holds all of it or nothing.
void createServerDatabase(const QString& adminConninfo, const QString& account, const QString& password,
                          const QString& fromDir = {}, const QString& proctorPassword = {});
// The login of the proctor's console made beside the workstations' one (proctorPassword given):
// ACCOUNT_proctor, with the rights of proctorRoleSql.
QString proctorAccount(const QString& account);
// The statements that narrow the workstations' role to what it needs (createServerDatabase and
// applyServerRights run them; each may run again): no password read, polsovateli not written, the
// password functions; row security on oprosi and otveti: a new attempt begins unscored, and an
// attempt and its answer records are written only by the session that holds its lease (presents
// the secret whose hash otveti.zorvet_attempt.secret keeps, a column the role does not read) and
// only while the attempt is not finished. A refused write is the server's error ZV001 with the
// reason (the engine's err::Refused). A line "REVOKE SELECT ON TABLE but COLUMN" stands for
// SELECT on every column of TABLE but COLUMN.
QStringList workstationRoleSql(const QString& role);
// The same for the proctor's console's role: it reads what the room needs (no password, no lease
// secret), writes the lease, extra time and end request of an attempt's record and its log, and
// writes the results of an attempt only once it has taken that attempt over (endreq 2) and while
// the attempt is not finished.
QStringList proctorRoleSql(const QString& role);
// Applies both again to a database made before them (the upgrade of an existing server; also
// makes the workstation's own tables and columns it lacks), in one transaction: the workstations'
// login `account` and, when there is one, its proctor's login (whose name is returned; empty when
// none). A missing schema is 3024, a missing login 3029. Throws platform::Error.
QString applyServerRights(const QString& adminConninfo, const QString& account);

// Those of serverSchemas() that the database already holds (create --server and demo --server
// check it before they write anything). Throws platform::Error.
QStringList serverSchemasPresent(const QString& adminConninfo);
// Takes the schemas that createServerDatabase made away again, with everything in them (for a
// command that made them and then failed). The login stays: it may have been there before.
void dropServerSchemas(const QString& adminConninfo);

// Every table of the data directory dir, row for row, into the server database (made with
// createServerDatabase, its tables still empty), and back: fromServer writes a data directory
// made with createDataFiles. Ids stay as they are; the server's attempt numbering continues
// after the highest. Returns the number of rows copied. Throws platform::Error.
qint64 copyDirectoryToServer(const QString& dir, const QString& adminConninfo);
// replace: the directory's rows are replaced by the server's (otherwise a table that holds rows,
// other than the status texts, is 3204 and nothing is copied).
qint64 copyServerToDirectory(const QString& adminConninfo, const QString& dir, bool replace = false);

}  // namespace store
