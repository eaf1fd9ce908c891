// An owning handle on one reference of a framework object.
#pragma once

#include <utility>

// Holds one reference of a reference-counted framework object and gives it back when it ends.
// Move-only. Thread-compatible (the object itself is thread-safe).
template <typename T>
class RefPtr {
public:
    RefPtr() = default;
    // Takes over a reference the caller already holds.
    static RefPtr Adopt(T* object) { return RefPtr(object); }
    // Adds a reference of its own.
    static RefPtr Share(T* object) {
        if (object != nullptr) object->AddRef();
        return RefPtr(object);
    }

    RefPtr(RefPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    RefPtr& operator=(RefPtr&& other) noexcept {
        if (this != &other) {
            Reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    RefPtr(const RefPtr&) = delete;
    RefPtr& operator=(const RefPtr&) = delete;
    ~RefPtr() { Reset(); }

    void Reset() {
        if (T* object = std::exchange(object_, nullptr)) object->Release();
    }
    // Gives the reference to the caller.
    T* Detach() { return std::exchange(object_, nullptr); }

    T* Get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    explicit RefPtr(T* object) : object_(object) {}

    T* object_ = nullptr;
};
