// zorvet-db: makes and inspects the workstation's data directories. The commands are the rows of
// the command table (commands.cpp).
#include "store/permissions.h"
#include "zorvet-db/cli.h"
#include <QCoreApplication>

int main(int argc, char** argv) {
    store::useDataUmask();  // the files it makes in a data directory are the group's, never others'
    QCoreApplication app(argc, argv);
    return cli::run(app.arguments().mid(1));
}
