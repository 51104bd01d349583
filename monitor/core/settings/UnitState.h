#pragma once
// The one instance of a unit's state. Tests replace it by a fresh one between cases.

#include <memory>

namespace kx {

template <class State> class TUnitState {
public:
    static State& Get() { return *Instance(); }
    static void Reset() { Instance() = std::make_unique<State>(); }

private:
    static std::unique_ptr<State>& Instance() {
        static std::unique_ptr<State> state = std::make_unique<State>();
        return state;
    }
};

} // namespace kx
