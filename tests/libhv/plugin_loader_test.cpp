// Tests of the plug-in loader: refusing broken modules with a clear message, and
// owning what a call creates.
#include "hv/plugin.hpp"

#include <elf.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hv/errors.hpp"
#include "plugins/scripted_plugin_actions.hpp"
#include "support/case_names.hpp"
#include "thrown_error.hpp"

namespace {

using scripted_plugin::Action;
using testing::HasSubstr;
using testing::Not;

// A scratch directory that the test changes into and out of again.
class ScratchDirectory {
public:
    ScratchDirectory() {
        char pattern[] = "/tmp/hv-loader-test-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& path) : previous_(std::filesystem::current_path()) {
        if (chdir(path.c_str()) != 0) {
            throw std::runtime_error("cannot enter " + path);
        }
    }
    ~WorkingDirectory() {
        if (chdir(previous_.c_str()) != 0) {
            std::abort();
        }
    }

private:
    std::filesystem::path previous_;
};

std::string directoryOf(const std::string& path) { return path.substr(0, path.rfind('/')); }
std::string fileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The scripted plug-in's first input: a double scalar that names its action.
hv::ArrayPtr scriptFor(Action action) {
    const std::uint64_t dims[] = {1, 1};
    hv::ArrayPtr script(hvCreateNumericArray(2, dims, hvDOUBLE_CLASS, hvREAL));
    *static_cast<double*>(script->get_pdata()) = static_cast<double>(action);
    return script;
}

hv::PluginLoadError loadFailure(const std::string& path) {
    const auto error = hv_test::thrownBy<hv::PluginLoadError>([&] { hv::Plugin::load(path); });
    if (!error) {
        throw std::runtime_error("loading " + path + " succeeded");
    }
    return *error;
}

// ---- Refused modules ----------------------------------------------------------------------------

struct RefusalCase {
    const char* name;
    const char* path;
    std::vector<std::string> mentions;  // what the message must name besides the file
    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

const RefusalCase kRefusals[] = {
    {"MissingFile", "no/such/dir/libmissing.so", {"No such file"}},
    {"NoEntryFunction", NO_ENTRY_PLUGIN, {"does not export 'plgFunction'"}},
    {"NoVersionFunction", NO_VERSION_PLUGIN, {"does not export 'plgfilerequiredapiversion'"}},
    {"OtherVersion", WRONG_VERSION_PLUGIN, {"version 131481", "version 131482", "features 134217728"}},
    {"OtherFeatures", WRONG_FEATURES_PLUGIN, {"features 0", "version 131482", "features 134217728"}},
};

class RefusedPlugin : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedPlugin, MessageNamesTheFileAndTheReason) {
    const hv::PluginLoadError error = loadFailure(GetParam().path);
    EXPECT_EQ(error.identifier(), "hv:plugin:loadFailed");
    EXPECT_THAT(error.what(), HasSubstr(std::string("'") + GetParam().path + "'"));
    for (const std::string& mention : GetParam().mentions) {
        EXPECT_THAT(error.what(), HasSubstr(mention));
    }
}

INSTANTIATE_TEST_SUITE_P(Loader, RefusedPlugin, testing::ValuesIn(kRefusals),
                         nbrmapc_test::caseName<RefusalCase>);

TEST(Loader, RefusesAFileThatIsNotALibrary) {
    const ScratchDirectory scratch;
    const std::string path = scratch.path() + "/not-a-library.so";
    std::ofstream(path) << "plain text\n";
    const hv::PluginLoadError error = loadFailure(path);
    EXPECT_THAT(error.what(), HasSubstr("'" + path + "'"));
    EXPECT_THAT(error.what(), Not(HasSubstr("does not export")));
}

// ---- Files that are not regular files ---------------------------------------------------------------

void makeNamedPipe(const std::string& path) {
    if (mkfifo(path.c_str(), 0600) != 0) {
        throw std::runtime_error("cannot make the named pipe " + path);
    }
}

void makeLinkToANamedPipe(const std::string& path) {
    makeNamedPipe(path + ".pipe");
    std::filesystem::create_symlink(path + ".pipe", path);
}

void makeDirectory(const std::string& path) { std::filesystem::create_directory(path); }

// A socket's file stays in the directory after the socket is closed.
void makeSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        throw std::runtime_error("the socket's path is too long: " + path);
    }
    path.copy(address.sun_path, path.size());
    const int socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
        socketFd >= 0 && bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (socketFd >= 0) {
        close(socketFd);
    }
    if (!bound) {
        throw std::runtime_error("cannot make the socket " + path);
    }
}

void makeLinkToADevice(const std::string& path) { std::filesystem::create_symlink("/dev/null", path); }

// Loads path on another thread. Opening a named pipe waits for a writer for
// ever, so past the bound the pipe's write end is opened and closed until the
// load returns: a loader that opens one fails the test instead of hanging it.
hv::PluginLoadError loadFailureWithinBound(const std::string& path) {
    auto loading = std::async(std::launch::async, [&] { return loadFailure(path); });
    if (loading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "loading " << path << " was still waiting after 20 s";
        while (loading.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
            const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                close(writer);
            }
        }
    }
    return loading.get();
}

struct SpecialFileCase {
    const char* name;
    void (*make)(const std::string& path);
    const char* kind;  // how the message names the file's kind
    friend void PrintTo(const SpecialFileCase& c, std::ostream* os) { *os << c.name; }
};

const SpecialFileCase kSpecialFiles[] = {
    {"NamedPipe", makeNamedPipe, "a named pipe"},
    {"LinkToANamedPipe", makeLinkToANamedPipe, "a named pipe"},
    {"Directory", makeDirectory, "a directory"},
    {"Socket", makeSocket, "a socket"},
    {"LinkToADevice", makeLinkToADevice, "a character device"},
};

class SpecialFile : public testing::TestWithParam<SpecialFileCase> {};

// Only a regular file can hold a library; anything else is refused before it is
// opened, since opening a pipe waits for a writer and opening a device can act on it.
TEST_P(SpecialFile, IsRefusedWithoutBeingOpened) {
    const ScratchDirectory scratch;
    const std::string path = scratch.path() + "/plugin.so";
    GetParam().make(path);
    const hv::PluginLoadError error = loadFailureWithinBound(path);
    EXPECT_EQ(error.identifier(), "hv:plugin:loadFailed");
    EXPECT_EQ(error.what(),
              "Cannot load plug-in '" + path + "': it is " + GetParam().kind + ", not a regular file");
}

INSTANTIATE_TEST_SUITE_P(Loader, SpecialFile, testing::ValuesIn(kSpecialFiles),
                         nbrmapc_test::caseName<SpecialFileCase>);

// ---- Plug-ins cut short ---------------------------------------------------------------------------

struct CutCase {
    const char* name;
    std::uintmax_t keptBytes;  // 0: half the module
    const char* mention;
    friend void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }
};

// Each cut ends inside a part the loader would read or map: the ELF header, the
// program headers, the first page, and the middle of the code.
const CutCase kCuts[] = {
    {"InsideTheElfHeader", 40, "its ELF header takes bytes 0 to 64"},
    {"InsideTheProgramHeaders", 100, "its program headers take bytes 64 to"},
    {"AfterTheFirstPage", 4096, "loadable segment"},
    {"AtOneHundredThousandBytes", 100000, "loadable segment"},
    {"AtHalfTheModule", 0, "loadable segment"},
};

class CutPlugin : public testing::TestWithParam<CutCase> {};

// Without the check, dlopen maps the missing pages and the process dies of SIGBUS
// on the first touch of one.
TEST_P(CutPlugin, IsRefusedBeforeItIsMapped) {
    const ScratchDirectory scratch;
    const std::string path = scratch.path() + "/cut.so";
    const std::uintmax_t whole = std::filesystem::file_size(NBRMAPC_MODULE_PATH);
    const std::uintmax_t kept = GetParam().keptBytes != 0 ? GetParam().keptBytes : whole / 2;
    ASSERT_LT(kept, whole);
    std::filesystem::copy_file(NBRMAPC_MODULE_PATH, path);
    std::filesystem::resize_file(path, kept);

    const hv::PluginLoadError error = loadFailure(path);
    EXPECT_EQ(error.identifier(), "hv:plugin:loadFailed");
    EXPECT_THAT(error.what(), HasSubstr("'" + path + "'"));
    EXPECT_THAT(error.what(), HasSubstr("cut short"));
    EXPECT_THAT(error.what(), HasSubstr(GetParam().mention));
    EXPECT_THAT(error.what(), HasSubstr("the file is " + std::to_string(kept) + " bytes long"));
}

INSTANTIATE_TEST_SUITE_P(Loader, CutPlugin, testing::ValuesIn(kCuts), nbrmapc_test::caseName<CutCase>);

// ---- Plug-ins built for another machine ------------------------------------------------------------

struct MachineCase {
    const char* name;
    std::uint16_t machine;  // the ELF header's e_machine
    const char* mention;
    friend void PrintTo(const MachineCase& c, std::ostream* os) { *os << c.name; }
};

const MachineCase kOtherMachines[] = {
    {"AArch64", EM_AARCH64, "built for another machine (AArch64)"},
    {"RiscV", EM_RISCV, "built for another machine (RISC-V)"},
    {"X86_64", EM_X86_64, "built for another machine (x86-64)"},
    {"UnknownNumber", 0x7777, "built for another machine (machine number 30583)"},
};

std::uint16_t machineOf(const std::string& path) {
    Elf64_Half machine = 0;
    std::ifstream file(path, std::ios::binary);
    file.seekg(offsetof(Elf64_Ehdr, e_machine));
    file.read(reinterpret_cast<char*>(&machine), sizeof machine);
    return machine;
}

class OtherMachinePlugin : public testing::TestWithParam<MachineCase> {};

// The module with only its header's machine changed: dlopen says "No such file
// or directory" of such a file.
TEST_P(OtherMachinePlugin, IsRefusedNamingTheMachine) {
    if (GetParam().machine == machineOf(NBRMAPC_MODULE_PATH)) {
        GTEST_SKIP() << "this host runs on " << GetParam().name;
    }
    const ScratchDirectory scratch;
    const std::string path = scratch.path() + "/other-machine.so";
    std::filesystem::copy_file(NBRMAPC_MODULE_PATH, path);
    {
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        const Elf64_Half machine = GetParam().machine;
        file.seekp(offsetof(Elf64_Ehdr, e_machine));
        file.write(reinterpret_cast<const char*>(&machine), sizeof machine);
    }
    ASSERT_EQ(machineOf(path), GetParam().machine);

    const hv::PluginLoadError error = loadFailure(path);
    EXPECT_EQ(error.identifier(), "hv:plugin:loadFailed");
    EXPECT_THAT(error.what(), HasSubstr("Cannot load plug-in '" + path + "': it was " + GetParam().mention));
    EXPECT_THAT(error.what(), Not(HasSubstr("No such file")));
}

INSTANTIATE_TEST_SUITE_P(Loader, OtherMachinePlugin, testing::ValuesIn(kOtherMachines),
                         nbrmapc_test::caseName<MachineCase>);

// A bare name is a file in the current directory; the library search path is
// never consulted, so a system library of that name cannot be picked up.
TEST(Loader, BareNameIsTakenFromTheCurrentDirectoryOnly) {
    const ScratchDirectory scratch;
    {
        const WorkingDirectory inScratch(scratch.path());
        const hv::PluginLoadError error = loadFailure("libc.so.6");
        EXPECT_THAT(error.what(), Not(HasSubstr("does not export")));
    }
    const WorkingDirectory inPluginDirectory(directoryOf(SCRIPTED_PLUGIN));
    const hv::Plugin plugin = hv::Plugin::load(fileNameOf(SCRIPTED_PLUGIN));
    EXPECT_EQ(plugin.path(), fileNameOf(SCRIPTED_PLUGIN));
}

TEST(Loader, LoadsTheModule) {
    const hv::Plugin plugin = hv::Plugin::load(NBRMAPC_MODULE_PATH);
    EXPECT_EQ(plugin.path(), NBRMAPC_MODULE_PATH);
    EXPECT_NE(plugin.entry(), nullptr);
}

// ---- Calls ----------------------------------------------------------------------------------------

class ScriptedCall : public testing::Test {
protected:
    // The report array a slot holds: [slot, numOutputs, numInputs].
    static std::vector<double> reportOf(const hv::ArrayPtr& a) {
        const auto* values = static_cast<const double*>(a->get_pdata());
        return {values[0], values[1], values[2]};
    }

    const hv::Plugin plugin_ = hv::Plugin::load(SCRIPTED_PLUGIN);
};

TEST_F(ScriptedCall, HandsOverEverySlotAndDestroysScratch) {
    const hv::ArrayPtr script = scriptFor(Action::fillEverySlot);
    const hv::ArrayPtr extra = scriptFor(Action::storeNothing);
    const std::uint64_t live = hv::liveArrayCount();
    const std::vector<hv::ArrayPtr> outputs = plugin_.call(3, {script.get(), extra.get()});
    ASSERT_EQ(outputs.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        ASSERT_NE(outputs[k], nullptr);
        EXPECT_EQ(reportOf(outputs[k]), (std::vector<double>{double(k), 3, 2})) << "slot " << k;
    }
    EXPECT_EQ(hv::liveArrayCount(), live + 3);
}

// A host always gives a plug-in room for one output, even when none was asked for.
TEST_F(ScriptedCall, NoRequestedOutputsStillGetsOneSlot) {
    const hv::ArrayPtr script = scriptFor(Action::fillEverySlot);
    const std::vector<hv::ArrayPtr> outputs = plugin_.call(0, {script.get()});
    ASSERT_EQ(outputs.size(), 1u);
    ASSERT_NE(outputs[0], nullptr);
    EXPECT_EQ(reportOf(outputs[0]), (std::vector<double>{0, 0, 1}));
}

TEST_F(ScriptedCall, EmptySlotsComeBackNull) {
    const hv::ArrayPtr nothing = scriptFor(Action::storeNothing);
    const std::vector<hv::ArrayPtr> none = plugin_.call(2, {nothing.get()});
    ASSERT_EQ(none.size(), 2u);
    EXPECT_EQ(none[0], nullptr);
    EXPECT_EQ(none[1], nullptr);

    const hv::ArrayPtr second = scriptFor(Action::fillSecondSlotOnly);
    const std::vector<hv::ArrayPtr> some = plugin_.call(2, {second.get()});
    EXPECT_EQ(some[0], nullptr);
    ASSERT_NE(some[1], nullptr);
    EXPECT_EQ(reportOf(some[1]), (std::vector<double>{1, 2, 1}));
}

TEST_F(ScriptedCall, ExceptionPropagatesUnchangedAndNothingLeaks) {
    const hv::ArrayPtr script = scriptFor(Action::throwAfterStoring);
    const std::uint64_t live = hv::liveArrayCount();
    try {
        plugin_.call(1, {script.get()});
        ADD_FAILURE() << "the call returned";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), scripted_plugin::kFailureText);
    }
    EXPECT_EQ(hv::liveArrayCount(), live);
}

TEST_F(ScriptedCall, ReturningAnInputIsRefusedAndTheInputSurvives) {
    hv::ArrayPtr script = scriptFor(Action::returnAnInput);
    const std::uint64_t live = hv::liveArrayCount();
    const auto error = hv_test::thrownBy<hv::Error>([&] { plugin_.call(1, {script.get()}); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->identifier(), "hv:call:foreignOutput");
    EXPECT_EQ(hv::liveArrayCount(), live);
    EXPECT_EQ(*static_cast<const double*>(script->get_pdata()), static_cast<double>(Action::returnAnInput));
}

// The exception's type and text live in the plug-in's code; they must stay
// usable after the last Plugin for that file is gone.
TEST(Loader, PluginExceptionOutlivesThePlugin) {
    const hv::ArrayPtr script = scriptFor(Action::throwAfterStoring);
    try {
        const hv::Plugin plugin = hv::Plugin::load(SCRIPTED_PLUGIN);
        plugin.call(1, {script.get()});
        FAIL() << "the call returned";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), scripted_plugin::kFailureText);
    }
}

}  // namespace
