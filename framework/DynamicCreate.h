// Creation of framework objects by class name.
//
// The framework never constructs its device, line, phone, address or call objects with a fixed
// type: it asks for them by the class names the provider object holds. Each creatable class has
// one global factory, registered by its own static initialiser:
//
//   static TDynamicCreate::TFactory<CTSPIDevice> deviceFactory("CTSPIDevice");
//
// A provider substitutes its own classes by registering factories under their names and
// putting those names into the provider object.
#pragma once

#include <string>
#include <string_view>

class CTSPIBaseObject;

namespace TDynamicCreate {

// Makes objects of one class.
class tsplib_TObjFactory {
public:
    virtual ~tsplib_TObjFactory() = default;
    // A new object (reference count 1, owned by the caller) when `name` names this factory's
    // class, compared without regard to ASCII case; null otherwise.
    virtual CTSPIBaseObject* Create(std::string_view name) const = 0;
};

// One entry of the process-wide factory list: pushed at the head when made, unlinked when
// destroyed. The list is changed only during static construction and destruction (serialised by
// the loader) and read afterwards from any thread without a lock.
class tsplib_TFactoryListMgr {
public:
    explicit tsplib_TFactoryListMgr(const tsplib_TObjFactory& factory);
    virtual ~tsplib_TFactoryListMgr();
    tsplib_TFactoryListMgr(const tsplib_TFactoryListMgr&) = delete;
    tsplib_TFactoryListMgr& operator=(const tsplib_TFactoryListMgr&) = delete;

    static const tsplib_TFactoryListMgr* Head();
    const tsplib_TFactoryListMgr* Next() const { return next_; }
    const tsplib_TObjFactory& Factory() const { return factory_; }

private:
    tsplib_TFactoryListMgr* next_;
    const tsplib_TObjFactory& factory_;
};

bool ClassNameMatches(std::string_view registered, std::string_view requested);

// The factory of class T, registered for its lifetime under `className` (T's own name).
template <typename T>
class TFactory final : public tsplib_TObjFactory {
public:
    explicit TFactory(std::string className) : className_(std::move(className)), entry_(*this) {}

    // Interface
    CTSPIBaseObject* Create(std::string_view name) const override {
        return ClassNameMatches(className_, name) ? new T() : nullptr;
    }

private:
    const std::string className_;
    const tsplib_TFactoryListMgr entry_;  // after className_: registered once fully made
};

// The first object any registered factory makes for `name`, walking from the list's head;
// null when none knows the name.
CTSPIBaseObject* CreateObjectByName(std::string_view name);

}  // namespace TDynamicCreate
