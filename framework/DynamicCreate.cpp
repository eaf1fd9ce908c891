/*
 * Keeps a process-wide singly linked list of factory entries, each pushed at the head by its
 * constructor and unlinked by its destructor; CreateObjectByName walks it from the head, so the
 * most recently registered factory that knows a name wins.
 */
#include "framework/DynamicCreate.h"

#include <algorithm>

namespace TDynamicCreate {
namespace {

// Constant-initialised, so it is valid before any static initialiser registers a factory.
tsplib_TFactoryListMgr* listHead = nullptr;

// Folds only ASCII letters; every other byte must match exactly.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

tsplib_TFactoryListMgr::tsplib_TFactoryListMgr(const tsplib_TObjFactory& factory)
    : next_(listHead), factory_(factory) {
    listHead = this;
}

tsplib_TFactoryListMgr::~tsplib_TFactoryListMgr() {
    // Walks by link address, so unlinking the head and an inner entry take the same step.
    for (tsplib_TFactoryListMgr** link = &listHead; *link != nullptr; link = &(*link)->next_) {
        if (*link == this) {
            *link = next_;
            return;
        }
    }
}

const tsplib_TFactoryListMgr* tsplib_TFactoryListMgr::Head() { return listHead; }

bool ClassNameMatches(std::string_view registered, std::string_view requested) {
    return std::ranges::equal(registered, requested,
                              [](char a, char b) { return LowerAscii(a) == LowerAscii(b); });
}

CTSPIBaseObject* CreateObjectByName(std::string_view name) {
    for (const tsplib_TFactoryListMgr* entry = tsplib_TFactoryListMgr::Head(); entry != nullptr;
         entry = entry->Next()) {
        if (CTSPIBaseObject* object = entry->Factory().Create(name)) return object;
    }
    return nullptr;
}

}  // namespace TDynamicCreate
