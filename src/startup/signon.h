#pragma once
// The engine's sign-on and the first open of the test database, as the sign-in screen makes them
// when it becomes active. A workgroup file or test database locked for a moment by another
// program is waited for under the retry rule (its pauses and its note "Ожидание базы данных …");
// after five tries in a row the examinee is told that the database is busy and may try again or
// end the program. A refusal is explained with what failed and what to do: a refused account or
// password points to the configuration and ends the program; a workgroup file or database that
// cannot be read points to the data directory, whose dialog opens.
#include "platform/services.h"
#include <memory>

namespace store {
class Database;
}

namespace signon {

enum class Outcome {
    Open,          // signed on; *db holds the test database
    EndProgram,    // the message is shown (or the examinee gave up waiting): the program ends
    DataDirectory  // the message is shown: the data-directory dialog opens
};

// Signs on (once a run) and opens path (the test database) into *db.
Outcome openTestDatabase(platform::Services& s, const QString& path, std::shared_ptr<store::Database>* db);

}  // namespace signon
