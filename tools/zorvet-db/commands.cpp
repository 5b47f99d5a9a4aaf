// The table of zorvet-db's commands: one row per command (cli.h, Command), in the order of the
// help. A new command is one run function (commands.h) and one row here; its synopsis and
// paragraph are its part of the help, and the manual page packaging/man/zorvet-db.1.in gets a
// section for it (the package test checks that the page has one for every command).
#include "zorvet-db/commands.h"

namespace cli {

// Each row is built with designated initializers, which must follow the order of the members of
// Command; a member left out keeps its default in cli.h, so a row without signOn does not sign on
// and one without afterFailure prints no such line. The row is also what the parser checks
// against: a run function can find an option in its Args only when the row lists it or signOn
// brings it. For example, "history" stands in the row of demo alone, so create() meets it only
// when runDemo called it, though both commands share that function.
const QVector<Command>& commands() {
    // Built once, at the first call, and constant from then on. Rows with signOn leave --account,
    // --password, --exedir and --server out of their options, because signOn already admits them;
    // create, demo, install, copy, import-jet, account and backup list the ones they use and
    // handle them in their own way. The administration commands set serverForDir too, since
    // --server stands in for their DIR. The row of sql does not: its FILE still names the schema
    // when a server is given, so its first argument must stay where it is.
    static const QVector<Command> table{
        {.name = QStringLiteral("create"),
         .section = Section::Data,
         .synopsis = QStringLiteral("  zorvet-db create DIR [--account NAME] [--password P] [--journal wal|delete]\n"
                                    "  zorvet-db create --server CONNINFO [--account NAME] [--password P]\n"),
         .description =
             QStringLiteral("create   makes the four data files with one engine account; a generated account and\n"
                            "         password are printed once (lines \"account NAME\" and \"password P\").\n"
                            "         --journal wal (default) for a directory on the local disk, delete for one\n"
                            "         shared over the network.\n"
                            "         With --server: the three schemas test32, otveti, voprpici in the database of\n"
                            "         CONNINFO (an administrator's libpq connection string) and a login role for the\n"
                            "         workstations with only the rights they need (the account and its password).\n"),
         .options = {QStringLiteral("account"), QStringLiteral("password"), QStringLiteral("journal"),
                     QStringLiteral("server")},
         .run = runCreate},
        {.name = QStringLiteral("demo"),
         .section = Section::Data,
         .synopsis = QStringLiteral(
             "  zorvet-db demo DIR [--account NAME] [--password P] [--journal wal|delete] [--server CONNINFO]\n"
             "                 [--history N]\n"),
         .description = QStringLiteral(
             "demo     create, then fills the directory with demonstration groups, examinees and tests.\n"
             "         With --server: the same data on the server; DIR keeps the documents and media.\n"
             "         --history N adds an exam held a month before: N examinees of a group of their\n"
             "         own took one test once each (for zorvet-db stats).\n"),
         .options = {QStringLiteral("account"), QStringLiteral("password"), QStringLiteral("journal"),
                     QStringLiteral("server"), QStringLiteral("history")},
         .run = runDemo},
        {.name = QStringLiteral("install"),
         .section = Section::Data,
         .synopsis = QStringLiteral("  zorvet-db install EXEDIR DIR [--account NAME] [--password P] [--key KEY] "
                                    "[--start N] [--server CONNINFO]\n"
                                    "  zorvet-db install --system DIR [--account NAME] [--password P] [--key KEY] "
                                    "[--start N] [--server CONNINFO]\n"),
         .description = QStringLiteral(
             "install  writes zorvconf.ini and zorvinst.ini into EXEDIR for the data directory DIR: the\n"
             "         account (the only one of DIR when not named), the password scrambled with KEY\n"
             "         and the start argument N (generated when not given). Without --password the\n"
             "         password is read from the standard input.\n"
             "         --system writes them for the program installed from the package, into\n"
             "         /etc/zorvet, readable by root and the group zorvet only.\n"
             "         With --server: SERVER= in zorvinst.ini names the server (CONNINFO without the\n"
             "         password); DIR holds the questions' documents and media.\n"),
         .options = {QStringLiteral("account"), QStringLiteral("password"), QStringLiteral("key"),
                     QStringLiteral("start"), QStringLiteral("system"), QStringLiteral("server")},
         .run = runInstall},
        {.name = QStringLiteral("copy"),
         .section = Section::Data,
         .synopsis = QStringLiteral("  zorvet-db copy SRC DST [--account NAME] [--password P]\n"),
         .description =
             QStringLiteral("copy     copies every table row for row from a data directory into a server database\n"
                            "         made by create --server (its tables empty), or from a server into a data\n"
                            "         directory (made when missing, with a new account unless given). A server is\n"
                            "         given by its connection string (anything with \"=\" or a postgresql:// URI).\n"),
         .options = {QStringLiteral("account"), QStringLiteral("password")},
         .run = runCopy},
        {.name = QStringLiteral("scramble"),
         .section = Section::Data,
         .synopsis = QStringLiteral("  zorvet-db scramble --key KEY --start N PASSWORD\n"),
         .options = {QStringLiteral("key"), QStringLiteral("start")},
         .run = runScramble},
        {.name = QStringLiteral("descramble"),
         .section = Section::Data,
         .synopsis = QStringLiteral("  zorvet-db descramble --key KEY --start N STORED\n"),
         .options = {QStringLiteral("key"), QStringLiteral("start")},
         .run = runDescramble},
        {.name = QStringLiteral("sql"),
         .section = Section::Data,
         .synopsis = QStringLiteral("  zorvet-db sql FILE 'STATEMENT' [VALUE...] [--account NAME] [--password P] "
                                    "[--exedir DIR] [--server CONNINFO]\n"),
         .description = QStringLiteral(
             "sql      runs one statement of the workstation's SQL dialect on FILE through the engine,\n"
             "         the values bound to its \"?\" in order, and prints a header line and the rows,\n"
             "         tab-separated (\"changed\" and the count for other statements). It signs on to the\n"
             "         VELMOR32.MDW beside FILE with --account (default: its only account) and\n"
             "         --password; without --password, with the password of the installation in\n"
             "         --exedir (default: the directory of zorvet-db, or /etc/zorvet for the package)\n"
             "         when it names that workgroup file.\n"
             "         With --server: FILE names the schema (test32.mdb is test32), the account and\n"
             "         password are the server login (the installation's when not given).\n"),
         .signOn = true,
         .run = runSql},
        {.name = QStringLiteral("import-jet"),
         .section = Section::Data,
         .synopsis =
             QStringLiteral("  zorvet-db import-jet JETDIR DIR [--account NAME] [--password P] [--journal wal|delete]\n"
                            "  zorvet-db import-jet JETDIR --server CONNINFO [--account NAME] [--password P]\n"),
         .description = QStringLiteral(
             "import-jet reads the old installation's TEST32.MDB, OTVETI.MDB and VOPRPICI.MDB in JETDIR\n"
             "         and makes DIR as create does, holding every table of theirs with every id kept;\n"
             "         prints the rows read and written per table. Nothing is made when a file or a\n"
             "         table cannot be read. With --server: the new database is made on the server as\n"
             "         create --server does, with the same rows.\n"),
         .options = {QStringLiteral("account"), QStringLiteral("password"), QStringLiteral("journal"),
                     QStringLiteral("server")},
         .run = runImportJet},
        {.name = QStringLiteral("import"),
         .section = Section::Admin,
         .synopsis = QStringLiteral(
             "  zorvet-db import DIR FILE [--test TITLE] [--discipline NAME] [--tipcon KIND] [--numvop N]\n"
             "                   [--limscen H:MM] [--criteria C3/C4/C5[/PASS]] [SIGN-ON]\n"),
         .description = QStringLiteral(
             "import   puts a question bank (Moodle XML, GIFT, IMS QTI 2.1/3.0 package or item, found from\n"
             "         the content; a file of none is refused) in as tests: one per category (named after\n"
             "         its last part; for QTI the package's test or title) unless --test\n"
             "         names one. All questions marked, random order, assessment by mark 50/70/85 unless\n"
             "         the options say otherwise (--tipcon mark|pass|rating|positive|squares or 0..4).\n"
             "         Prints the tests made, the questions of each kind, what was skipped or dropped. A\n"
             "         file with an error changes nothing.\n"),
         .options = {QStringLiteral("test"), QStringLiteral("discipline"), QStringLiteral("tipcon"),
                     QStringLiteral("numvop"), QStringLiteral("limscen"), QStringLiteral("criteria")},
         .signOn = true,
         .serverForDir = true,
         .afterFailure = QStringLiteral("Nothing was changed."),
         .run = runImport},
        {.name = QStringLiteral("roster"),
         .section = Section::Admin,
         .synopsis = QStringLiteral("  zorvet-db roster DIR FILE.csv [SIGN-ON]\n"),
         .description = QStringLiteral(
             "roster   puts groups and examinees in from a CSV file (UTF-8 or Windows-1251, \",\" or \";\"):\n"
             "         surname, first name, patronymic, group, password (optional, may be empty),\n"
             "         \"Доп. время, %\" (optional: planned extra time of every limit, 0-300).\n"),
         .signOn = true,
         .serverForDir = true,
         .afterFailure = QStringLiteral("Nothing was changed."),
         .run = runRoster},
        {.name = QStringLiteral("grant"),
         .section = Section::Admin,
         .synopsis = QStringLiteral("  zorvet-db grant DIR --test ID --group NAME --from \"DD.MM.YYYY HH:MM\" --to "
                                    "\"DD.MM.YYYY HH:MM\" [SIGN-ON]\n"),
         .description = QStringLiteral("grant    opens a test to a group for a time.\n"),
         .options = {QStringLiteral("test"), QStringLiteral("group"), QStringLiteral("from"), QStringLiteral("to")},
         .signOn = true,
         .serverForDir = true,
         .afterFailure = QStringLiteral("Nothing was changed."),
         .run = runGrant},
        {.name = QStringLiteral("tests"),
         .section = Section::Admin,
         .synopsis = QStringLiteral("  zorvet-db tests DIR [SIGN-ON]\n"),
         .description = QStringLiteral("tests    lists the tests with their ids, kinds, question counts and rights.\n"),
         .signOn = true,
         .serverForDir = true,
         .run = runTests},
        {.name = QStringLiteral("results"),
         .section = Section::Admin,
         .synopsis = QStringLiteral(
             "  zorvet-db results DIR [--test ID] [--group NAME] [--from DATE] [--to DATE] [--format csv|xlsx]\n"
             "                    [--answers] [--output FILE] [SIGN-ON]\n"),
         .description = QStringLiteral(
             "results  one row per attempt (or, with --answers, per answer) as CSV on the standard\n"
             "         output or into --output, or as an .xlsx workbook (--format xlsx needs --output).\n"),
         .options = {QStringLiteral("test"), QStringLiteral("group"), QStringLiteral("from"), QStringLiteral("to"),
                     QStringLiteral("format"), QStringLiteral("output")},
         .flags = {QStringLiteral("answers")},
         .signOn = true,
         .serverForDir = true,
         .run = runResults},
        {.name = QStringLiteral("stats"),
         .section = Section::Admin,
         .synopsis = QStringLiteral(
             "  zorvet-db stats DIR --test ID [--all-attempts] [--from DATE] [--to DATE] [--group NAME]\n"
             "                  [--format json|csv|xlsx|html] [--table test|questions|options] [--output FILE] "
             "[SIGN-ON]\n"),
         .description = QStringLiteral(
             "stats    the test's item statistics (facility, discrimination, internal consistency) over\n"
             "         its ended attempts, the first of each examinee unless --all-attempts: JSON for\n"
             "         programs, a CSV table (--table, by default questions), an .xlsx workbook, or\n"
             "         the report to read and print (html: one file, its charts inside).\n"),
         .options = {QStringLiteral("test"), QStringLiteral("group"), QStringLiteral("from"), QStringLiteral("to"),
                     QStringLiteral("format"), QStringLiteral("table"), QStringLiteral("output")},
         .flags = {QStringLiteral("all-attempts")},
         .signOn = true,
         .serverForDir = true,
         .run = runStats},
        {.name = QStringLiteral("account"),
         .section = Section::Centre,
         .synopsis = QStringLiteral("  zorvet-db account DIR --reset [--account NAME]\n"
                                    "  zorvet-db account --server CONNINFO --reset [--account NAME]\n"
                                    "  zorvet-db account --server CONNINFO --rights [--account NAME]\n"),
         .description = QStringLiteral(
             "account  --reset gives the engine account of DIR's workgroup file (its only one unless named)\n"
             "         a new generated password, printed once; the data stay as they are. As root only.\n"
             "         zorvet-db install (or install --system) then writes the configuration again.\n"
             "         With --server: the workstations' login role (CONNINFO an administrator's login).\n"
             "         --rights gives a server made by an earlier version the rights of this one: the\n"
             "         workstations' login and the proctor's console's get the row security and the\n"
             "         functions create --server makes now, in one transaction; it may run again.\n"
             "         Prints \"rights NAME\" for each login.\n"),
         .options = {QStringLiteral("account"), QStringLiteral("server")},
         .flags = {QStringLiteral("reset"), QStringLiteral("rights")},
         .run = runAccount},
        {.name = QStringLiteral("backup"),
         .section = Section::Centre,
         .synopsis = QStringLiteral("  zorvet-db backup DIR DEST\n"
                                    "  zorvet-db backup --server CONNINFO DEST\n"),
         .description = QStringLiteral(
             "backup   copies the data directory DIR into DEST (new or empty) while workstations run: the\n"
             "         four data files through SQLite's online backup, all at one moment (each file's\n"
             "         write lock held for the copy, so an attempt and its answers agree), the other files\n"
             "         as they are; then checks the copy (integrity, rows of every table) and prints it.\n"
             "         With --server: the three schemas, read in one snapshot, into DEST as a data\n"
             "         directory with an engine account of its own (zorvet-db copy brings it back).\n"),
         .options = {QStringLiteral("server")},
         .run = runBackup},
        {.name = QStringLiteral("restore"),
         .section = Section::Centre,
         .synopsis = QStringLiteral("  zorvet-db restore DEST DIR\n"),
         .description =
             QStringLiteral("restore  brings a backup DEST back into DIR (new or empty), checked the same way.\n"),
         .run = runRestore},
    };
    // Handed out by reference, so callers share this one table, and a pointer to a row stays good
    // for the run of the program. A copy made here would leave such a pointer dangling.
    return table;
}

}  // namespace cli
