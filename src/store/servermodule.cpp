/*
 * Picks the one server backend the program uses. serverModule() prefers a backend registered
 * through useServerModule(); otherwise it falls back on a module looked for once, whose outcome,
 * good or bad, is kept until the program ends.
 */
#include "store/servermodule.h"
#include "platform/error.h"
#include "platform/module.h"
#include <atomic>

namespace store {

namespace {

std::atomic<ServerModule*> linked{nullptr};

// The module as the first call found it (or why it did not).
struct Loaded {
    ServerModule* module = nullptr;
    QString why;
};

// The static's initializer runs once even with concurrent first calls, so a failed load is
// remembered too and is not retried.
const Loaded& loaded() {
    static const Loaded l = [] {
        Loaded r;
        r.module = loadServerModule(platform::modules::places(serverModuleName()), &r.why);
        return r;
    }();
    return l;
}

}  // namespace

QString serverModuleName() { return QStringLiteral(ZV_SERVER_MODULE_NAME); }

ServerModule* loadServerModule(const QStringList& places, QString* error) {
    const auto entry = reinterpret_cast<ServerModuleEntry>(
        platform::modules::load(serverModuleName(), places, kServerModuleEntry, error));
    if (!entry) return nullptr;
    // An entry point that returns null was found but refuses this build string, so the loader left
    // no reason and one is written here.
    if (ServerModule* m = entry(serverModuleBuild().c_str())) return m;
    if (error) *error = QStringLiteral("модуль %1 собран для другой версии программы").arg(serverModuleName());
    return nullptr;
}

ServerModule& serverModule() {
    if (ServerModule* m = linked.load()) return *m;
    const Loaded& l = loaded();
    if (!l.module)
        throw platform::Error(err::NoServerModule,
                              QStringLiteral("Не удается подключиться к серверу базы данных: ") + l.why);
    return *l.module;
}

void useServerModule(ServerModule* m) { linked.store(m); }

}  // namespace store
