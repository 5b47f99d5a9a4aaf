// The entry point of the module zorvet-server: the server backend (serverlinked.cpp) for a
// program built with the same classes. Everything else of the module stays inside it.
#include "store/servermodule.h"
#include <cstring>

extern "C" __attribute__((visibility("default"))) store::ServerModule* zorvet_server_module(const char* build) {
    if (!build || std::strcmp(build, store::serverModuleBuild().c_str()) != 0) return nullptr;
    return &store::linkedServerModule();
}
