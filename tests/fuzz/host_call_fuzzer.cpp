// libFuzzer harness: one host call of the plug-in through the loader per input, checked
// against the harness's own reference, with the vector target the input picks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <hwy/targets.h>

#include "fuzz_case.hpp"
#include "fuzz_reference.hpp"
#include "host/qzfl_exceptions.hpp"
#include "hv/error_channel.hpp"
#include "hv/errors.hpp"
#include "hv/plugin.hpp"

namespace {

using nbrmapc_fuzz::ArraySpec;
using nbrmapc_fuzz::CallCase;
using nbrmapc_fuzz::Outcome;

// Turns each fuzz input into one host call and aborts on any disagreement. The entry point decodes
// the bytes into a CallCase; runCase builds the arrays, works out the expected outcome, calls the
// plug-in under a chosen vector target and compares the error or the result. It also watches the
// host's counters: a successful call creates one array, a failing one none, and nothing stays
// alive afterwards. The plug-in is loaded once, on first use, and shared by all later inputs.
const hv::Plugin& plugin() {
    static const hv::Plugin loaded = [] {
        const char* chosen = std::getenv("NBRMAPC_PLUGIN");
        return hv::Plugin::load(chosen != nullptr && *chosen != '\0' ? chosen : NBRMAPC_MODULE_PATH);
    }();
    return loaded;
}

// Aborting makes libFuzzer record the input as a crash. As this never returns, code after a failed
// check can rely on the condition having held.
[[noreturn]] void fail(const CallCase& call, const std::string& what) {
    std::fprintf(stderr,
                 "nbrmapc fuzz: %s (inputs %d, outputs %d, image class %d, table class %d, %s channel)\n",
                 what.c_str(), call.numInputs, call.numOutputs, static_cast<int>(call.image.classId),
                 static_cast<int>(call.lut.classId), call.returningChannel ? "returning" : "throwing");
    std::abort();
}

// The array as the host holds it: memory the harness lends, or an array the host creates.
hv::ArrayPtr hostArray(const ArraySpec& wanted, std::vector<std::uint64_t>& memory) {
    if (wanted.borrowed) {
        // Whole 64-bit words align the bytes for 8-byte elements, and the extra one keeps data()
        // non-null for an empty array: 9 bytes take 9 / 8 + 1 = 2 words, 0 bytes take 1. The
        // handle borrows this memory, so the vector must not change while it lives.
        memory.assign(wanted.bytes.size() / 8 + 1, 0);
        if (!wanted.bytes.empty()) {
            std::memcpy(memory.data(), wanted.bytes.data(), wanted.bytes.size());
        }
        return hv::borrowArray(memory.data(), wanted.classId, wanted.dims.size(), wanted.dims.data());
    }
    hv::ArrayPtr a(
        wanted.classId == hvLOGICAL_CLASS
            ? hvCreateLogicalArray(wanted.dims.size(), wanted.dims.data())
            : hvCreateNumericArray(wanted.dims.size(), wanted.dims.data(), wanted.classId, hvREAL));
    if (!wanted.bytes.empty()) {
        std::memcpy(a->get_pdata(), wanted.bytes.data(), wanted.bytes.size());
    }
    return a;
}

// Forces the vector target the input picks among those this CPU runs, for one call.
class ChosenTarget {
public:
    // The modulo maps any choice onto the list: with 3 targets, choice 7 picks index 1. An empty
    // list leaves the dispatch alone.
    explicit ChosenTarget(std::size_t choice) {
        const std::vector<std::int64_t> targets = hwy::SupportedAndGeneratedTargets();
        if (!targets.empty()) {
            hwy::SetSupportedTargetsForTest(targets[choice % targets.size()]);
        }
    }
    // Zero lifts the restriction, so the next input starts from the full set of targets.
    ~ChosenTarget() { hwy::SetSupportedTargetsForTest(0); }
    ChosenTarget(const ChosenTarget&) = delete;
    ChosenTarget& operator=(const ChosenTarget&) = delete;
};

// What the call really did: error stays empty on success, outputs when the call threw.
struct Observed {
    std::vector<hv::ArrayPtr> outputs;
    std::string error;
    bool fromModuleItself = false;  // thrown by the plug-in after the channel returned
};

Observed callPlugin(const CallCase& call, const std::vector<const hvArray*>& inputs) {
    Observed seen;
    // Lives only as long as this function, so returning errors is confined to this one call.
    std::optional<hv::ReturningErrorChannel> returning;
    if (call.returningChannel) {
        returning.emplace();
    }
    try {
        seen.outputs = plugin().call(call.numOutputs, inputs);
    } catch (const hv::Error& error) {
        seen.error = error.identifier();
    } catch (const foundation::core::except::IMsgIDException& error) {
        seen.error = error.GetMsgID().componentFunction + ":" + error.GetMsgID().mnemonic;
        seen.fromModuleItself = true;
    }
    return seen;
}

void checkError(const CallCase& call, const Observed& seen, const Outcome& expected) {
    if (seen.error != expected.error) {
        fail(call,
             "expected error " + expected.error + ", got " + (seen.error.empty() ? "a result" : seen.error));
    }
    // rfind from position 0 tests for a prefix: raskit:nbrmapc:invalidNumInputs matches,
    // hv:create:notNumericClass does not and skips the two channel checks.
    const bool moduleError = expected.error.rfind("raskit:", 0) == 0;
    // A throwing channel leaves with hv::Error; a returning one lets the module go on to throw its
    // own exception.
    if (moduleError && seen.fromModuleItself != call.returningChannel) {
        fail(call, "the module's error left through the wrong path");
    }
    if (moduleError && hv::lastReportedIdentifier() != expected.error) {
        fail(call, "the error channel did not see " + expected.error);
    }
}

// The order matters: slot 0 must be non-null before it is dereferenced, and class and dimensions
// must agree before memcmp reads that many bytes from the output.
void checkResult(const CallCase& call, const Observed& seen, const Outcome& expected) {
    if (!seen.error.empty()) {
        fail(call, "unexpected error " + seen.error);
    }
    // Counts of -1, 0 and 1 all give one slot, 3 gives three. Comparing before the cast keeps -1
    // from becoming a huge size.
    const std::size_t slots = static_cast<std::size_t>(call.numOutputs > 1 ? call.numOutputs : 1);
    if (seen.outputs.size() != slots || seen.outputs[0] == nullptr) {
        fail(call, "slot 0 is not filled");
    }
    for (std::size_t k = 1; k < slots; ++k) {
        if (seen.outputs[k] != nullptr) {
            fail(call, "a slot other than 0 was filled");
        }
    }
    const hvArray& out = *seen.outputs[0];
    if (out.get_class_id() != call.lut.classId) {
        fail(call, "the output's class is not the table's");
    }
    const std::vector<std::uint64_t> dims(out.get_dimensions(),
                                          out.get_dimensions() + out.get_number_of_dimensions());
    if (dims != expected.dims) {
        fail(call, "the output's dimensions are not the image's");
    }
    if (!expected.bytes.empty() &&
        std::memcmp(out.get_pdata(), expected.bytes.data(), expected.bytes.size()) != 0) {
        fail(call, "an output element differs from the reference");
    }
}

void runCase(const CallCase& call) {
    // Declared before the handles, so destroyed after them: a borrowed array never outlives its
    // bytes.
    std::vector<std::uint64_t> imageMemory;
    std::vector<std::uint64_t> lutMemory;
    hv::ArrayPtr image;
    hv::ArrayPtr lut;
    try {
        image = hostArray(call.image, imageMemory);
        lut = hostArray(call.lut, lutMemory);
    } catch (const hv::Error&) {
        return;  // a shape the host cannot hold never reaches the plug-in
    }
    // Cut to the first numInputs entries; the repeated image serves only calls with three inputs.
    std::vector<const hvArray*> inputs = {image.get(), lut.get(), image.get()};
    inputs.resize(static_cast<std::size_t>(call.numInputs));

    const Outcome expected = nbrmapc_fuzz::expectedOutcome(call);
    // Read once the inputs exist, so the differences below count only the call's own arrays.
    const std::uint64_t created = hv::createdArrayCount();
    const std::uint64_t live = hv::liveArrayCount();
    {
        // The scope ends before the live count is read again, so the outputs in seen are freed by
        // then.
        const ChosenTarget target(call.targetChoice);
        Observed seen = callPlugin(call, inputs);
        if (expected.error.empty()) {
            checkResult(call, seen, expected);
        } else {
            checkError(call, seen, expected);
        }
        const std::uint64_t made = hv::createdArrayCount() - created;
        if (made != (expected.error.empty() ? 1u : 0u)) {
            fail(call, "the call created " + std::to_string(made) + " arrays");
        }
    }
    if (hv::liveArrayCount() != live) {
        fail(call, "the call left arrays behind");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input reads as zeros and still makes a case: a call with 0 inputs, which must give
    // the input count error.
    nbrmapc_fuzz::ByteReader in(data, size);
    CallCase call;
    if (!nbrmapc_fuzz::decodeCall(in, call)) {
        return -1;  // too large to check quickly: not worth keeping in the corpus
    }
    runCase(call);
    return 0;
}
