// Guards that undo something on every way out of a scope.
#pragma once

#include <type_traits>
#include <utility>

namespace tav {

struct Pinned {
    Pinned() = default;
    Pinned(const Pinned&) = delete;
    Pinned& operator=(const Pinned&) = delete;
};

template <class Action>
class [[nodiscard]] ScopeExit : Pinned {
public:
    explicit ScopeExit(Action action) : action_(std::move(action)) {}
    ~ScopeExit() { action_(); }

private:
    Action action_;
};

// Gives a variable its present value back, optionally after setting another for the time being.
template <class T>
class [[nodiscard]] Restore : Pinned {
public:
    explicit Restore(T& variable) : variable_(variable), saved_(variable) {}
    Restore(T& variable, std::type_identity_t<T> value)
        : variable_(variable), saved_(std::exchange(variable, std::move(value))) {}
    ~Restore() { variable_ = std::move(saved_); }

    const T& saved() const { return saved_; }

private:
    T& variable_;
    T saved_;
};

}  // namespace tav
