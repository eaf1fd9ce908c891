/*
 * The entered_ flag makes Enter and Leave idempotent, so an early leave, a re-entry and the
 * destruction never unbalance the section.
 */
#include "framework/CEnterCriticalSection.h"

#include "platform/CriticalSection.h"

CEnterCriticalSection::CEnterCriticalSection(platform::CriticalSection& section)
    : section_(section) {
    Enter();
}

CEnterCriticalSection::~CEnterCriticalSection() { Leave(); }

void CEnterCriticalSection::Leave() {
    if (entered_ <= 0) return;
    entered_ = 0;
    section_.Leave();
}

void CEnterCriticalSection::Enter() {
    if (entered_ != 0) return;
    entered_ = 1;
    section_.Enter();
}
