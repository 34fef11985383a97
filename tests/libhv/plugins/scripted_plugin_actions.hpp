// What the scripted test plug-in does, chosen by the value of its first input.
#pragma once

namespace scripted_plugin {

enum class Action {
    fillEverySlot = 0,       // one report per slot, plus a scratch array
    throwAfterStoring = 1,   // stores an output and a scratch array, then throws
    returnAnInput = 2,       // stores its own input as the output
    storeNothing = 3,        // leaves every slot empty
    fillSecondSlotOnly = 4,  // slot 1 filled, slot 0 left empty
};

// The text of the exception that throwAfterStoring throws.
inline constexpr const char* kFailureText = "scripted failure";

}  // namespace scripted_plugin
