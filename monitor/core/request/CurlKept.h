#pragma once
// A libcurl handle that a thread keeps between transfers: a new one costs its buffers and the
// wake-up sockets of its transfer loop every time. A transfer nested in another on the same thread
// gets a handle of its own, which goes when it is given back.

#include <utility>

namespace kx {

template <typename Handle, Handle* (*Make)(), auto Free> class TKeptCurl {
public:
    static Handle* Take() {
        if (Handle* kept = std::exchange(Slot().Kept, nullptr))
            return kept;
        return Make();
    }
    static void GiveBack(Handle* handle) {
        if (!handle)
            return;
        if (Slot().Kept)
            Free(handle);
        else
            Slot().Kept = handle;
    }

private:
    struct TSlot {
        Handle* Kept = nullptr;
        ~TSlot() {
            if (Kept)
                Free(Kept);
        }
    };
    static TSlot& Slot() {
        thread_local TSlot slot;
        return slot;
    }
};

} // namespace kx
