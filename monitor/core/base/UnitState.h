#pragma once
// The one instance of a unit's state. Tests give every unit its first values again at once
// (ResetAllUnits), so that no test needs to know which units exist.

#include <memory>

namespace kx {

namespace detail {
// Each unit's state registers its reset here at first use.
void RegisterUnitReset(void (*reset)());
} // namespace detail

// Gives the state of every unit its first value again, as in a new process (drops references).
void ResetAllUnits();

template <class State> class TUnitState {
public:
    static State& Get() { return *Instance(); }
    static void Reset() { Instance() = std::make_unique<State>(); }

private:
    static std::unique_ptr<State>& Instance() {
        static std::unique_ptr<State> state = [] {
            detail::RegisterUnitReset(&TUnitState::Reset);
            return std::make_unique<State>();
        }();
        return state;
    }
};

} // namespace kx
