// A test plug-in that returns only once another thread has raised a flag, or
// after a time limit: it can see the flag only if the host let go of the GIL.
#include <chrono>
#include <cstdint>
#include <thread>

#include "host/hv_array.hpp"
#include "host/hv_plugin_abi.hpp"

#define TEST_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// Long enough for any loaded machine to run the other thread, short enough that a held GIL fails the test.
constexpr auto kTimeLimit = std::chrono::seconds(20);
}  // namespace

// Input 0 is two uint8 flags: this plug-in sets byte 1 on entry and waits for
// byte 0. Slot 0 is a logical 1-by-1 array: whether byte 0 was seen set.
TEST_PLUGIN_EXPORT void plgFunction(std::int32_t /*numOutputs*/, hvArray* outputs[],
                                    std::int32_t /*numInputs*/, const hvArray* inputs[]) {
    auto* flags = static_cast<std::uint8_t*>(inputs[0]->get_pdata());
    __atomic_store_n(&flags[1], std::uint8_t{1}, __ATOMIC_RELEASE);
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    bool seen = false;
    while (!seen && std::chrono::steady_clock::now() < deadline) {
        seen = __atomic_load_n(&flags[0], __ATOMIC_ACQUIRE) != 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::uint64_t dims[] = {1, 1};
    hvArray* answer = hvCreateLogicalArray(2, dims);
    hvGetLogicals(answer)[0] = seen;
    outputs[0] = answer;
}

TEST_PLUGIN_EXPORT void plgfilerequiredapiversion(std::int32_t* interfaceVersion,
                                                  std::int32_t* interfaceFeatures) {
    *interfaceVersion = hvPLUGIN_INTERFACE_VERSION;
    *interfaceFeatures = hvPLUGIN_INTERFACE_FEATURES;
}
