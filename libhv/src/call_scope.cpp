// Tracks the arrays created during one plug-in call, on the calling thread.
#include "hv/call_scope.hpp"

#include <algorithm>

#include "hv/errors.hpp"

namespace hv {
namespace {
// Forms a per-thread chain of scopes: the constructor remembers the scope open before it and the
// destructor reopens that one, so scopes must close in reverse order. Arrays adopted but not
// released are destroyed with their scope.
thread_local CallScope* openScope = nullptr;
}

CallScope::CallScope() : enclosing_(openScope) { openScope = this; }

CallScope::~CallScope() {
    openScope = enclosing_;
    for (hvArray* a : created_) {
        hvDestroyArray(a);
    }
}

CallScope* CallScope::current() noexcept { return openScope; }

void CallScope::adopt(hvArray* a) { created_.push_back(a); }

ArrayPtr CallScope::release(hvArray* a) {
    const auto found = std::find(created_.begin(), created_.end(), a);
    if (found == created_.end()) {
        throw Error("hv:call:foreignOutput",
                    "The plug-in returned an array that it did not create in this call.");
    }
    // Forgotten before the caller gets ownership, or the destructor would destroy it again.
    created_.erase(found);
    return ArrayPtr(a);
}

}  // namespace hv
