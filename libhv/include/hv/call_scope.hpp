// Ownership of the arrays a plug-in creates during one call.
#pragma once

#include <vector>

#include "hv/arrays.hpp"

namespace hv {

// While a scope is open on a thread, every array created on that thread belongs
// to it. Arrays handed out with release() go to the caller; the scope destroys
// the rest when it closes, so an exception out of the plug-in leaks nothing.
// Scopes nest; creation always happens on the host's calling thread.
class HV_API CallScope {
public:
    CallScope();
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

    // Takes one array created in this scope out of it; throws hv::Error for any other array.
    ArrayPtr release(hvArray* a);

    // Used by the create operations: the open scope of this thread, or none,
    // and the hand-over of a new array (on failure the caller still owns it).
    static CallScope* current() noexcept;
    void adopt(hvArray* a);

private:
    std::vector<hvArray*> created_;
    CallScope* enclosing_;
};

}  // namespace hv
