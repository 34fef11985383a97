// A well-formed plug-in whose behaviour its first input chooses, so that the
// loader's handling of outputs, scratch arrays and exceptions can be observed.
#include <cstdint>
#include <exception>

#include "host/hv_array.hpp"
#include "host/hv_plugin_abi.hpp"
#include "scripted_plugin_actions.hpp"

#define TEST_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Its vtable and text live in this plug-in's code, unlike a standard exception's.
class ScriptedFailure : public std::exception {
public:
    const char* what() const noexcept override { return "scripted failure"; }
};

// A 1-by-3 double array [slot, numOutputs, numInputs]: what the plug-in saw.
hvArray* report(std::int32_t slot, std::int32_t numOutputs, std::int32_t numInputs) {
    const std::uint64_t dims[] = {1, 3};
    hvArray* a = hvCreateNumericArray(2, dims, hvDOUBLE_CLASS, hvREAL);
    auto* values = static_cast<double*>(a->get_pdata());
    values[0] = slot;
    values[1] = numOutputs;
    values[2] = numInputs;
    return a;
}

}  // namespace

TEST_PLUGIN_EXPORT void plgFunction(std::int32_t numOutputs, hvArray* outputs[], std::int32_t numInputs,
                                    const hvArray* inputs[]) {
    using scripted_plugin::Action;
    const auto action = static_cast<Action>(*static_cast<const double*>(inputs[0]->get_pdata()));
    const std::int32_t slots = numOutputs < 1 ? 1 : numOutputs;
    switch (action) {
        case Action::fillEverySlot:
            for (std::int32_t k = 0; k < slots; ++k) {
                outputs[k] = report(k, numOutputs, numInputs);
            }
            report(-1, numOutputs, numInputs);  // scratch, never handed out
            return;
        case Action::throwAfterStoring:
            outputs[0] = report(0, numOutputs, numInputs);
            report(-1, numOutputs, numInputs);
            throw ScriptedFailure();
        case Action::returnAnInput:
            report(-1, numOutputs, numInputs);
            outputs[0] = const_cast<hvArray*>(inputs[0]);
            return;
        case Action::storeNothing: return;
        case Action::fillSecondSlotOnly: outputs[1] = report(1, numOutputs, numInputs); return;
    }
}

TEST_PLUGIN_EXPORT void plgfilerequiredapiversion(std::int32_t* interfaceVersion,
                                                  std::int32_t* interfaceFeatures) {
    *interfaceVersion = hvPLUGIN_INTERFACE_VERSION;
    *interfaceFeatures = hvPLUGIN_INTERFACE_FEATURES;
}
