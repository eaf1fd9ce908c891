// An owning handle on one reference of a framework object.
#pragma once

#include <concepts>
#include <utility>

// Holds one reference of a reference-counted framework object and gives it back when it ends.
// Move-only: a function that takes a RefPtr by value takes over the caller's reference, and the
// call site says so with std::move (or a fresh MakeRefPtr). Thread-compatible (the object itself
// is thread-safe).
// [[nodiscard]]: a function that hands out a reference (a lookup, a creation) is not called to
// drop it again.
template <typename T>
class [[nodiscard]] RefPtr {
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
    // A reference to a derived object moves into a handle of its base.
    template <typename U>
        requires std::convertible_to<U*, T*>
    RefPtr(RefPtr<U>&& other) noexcept  // NOLINT(google-explicit-constructor): like a pointer
        : object_(other.Detach()) {}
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
    // Gives the reference to the caller, who must give it back.
    [[nodiscard]] T* Detach() { return std::exchange(object_, nullptr); }

    T* Get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    explicit RefPtr(T* object) : object_(object) {}

    T* object_ = nullptr;
};

// The reference of `from` as a handle of U when its object is a U; otherwise empty, and `from`
// keeps the reference.
template <typename U, typename T>
[[nodiscard]] RefPtr<U> DynamicRefCast(RefPtr<T>&& from) {
    U* object = dynamic_cast<U*>(from.Get());
    if (object == nullptr) return {};
    static_cast<void>(from.Detach());  // now held as `object`
    return RefPtr<U>::Adopt(object);
}

// A new object, born with the one reference the handle holds.
template <typename T, typename... Args>
[[nodiscard]] RefPtr<T> MakeRefPtr(Args&&... args) {
    return RefPtr<T>::Adopt(new T(std::forward<Args>(args)...));
}
