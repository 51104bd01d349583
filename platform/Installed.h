#pragma once
// The implementation that a platform interface uses: the one a program or test installed, else
// the system's. Installing and reading are safe from any thread.

#include <atomic>

namespace kx {

template <class T> class TInstalled {
public:
    T& Get(T& system) const {
        T* installed = installed_.load();
        return installed ? *installed : system;
    }
    void Set(T* installed) { installed_.store(installed); }

private:
    std::atomic<T*> installed_{nullptr};
};

} // namespace kx
