// Looks at a plug-in's file without waiting on it: a regular file only, then its ELF headers.
#include "plugin_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "elf_headers.hpp"

namespace hv {
namespace {

const char* kindOf(mode_t mode) {
    switch (mode & S_IFMT) {
        case S_IFDIR: return "a directory";
        case S_IFIFO: return "a named pipe";
        case S_IFCHR: return "a character device";
        case S_IFBLK: return "a block device";
        case S_IFSOCK: return "a socket";
        default: return "a special file";
    }
}

std::string kindProblem(mode_t mode) {
    return S_ISREG(mode) ? std::string() : std::string("it is ") + kindOf(mode) + ", not a regular file";
}

class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    Descriptor(const Descriptor&) = delete;  // one owner closes it
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (descriptor_ >= 0) {
            close(descriptor_);
        }
    }
    int get() const { return descriptor_; }

private:
    int descriptor_;
};

}  // namespace

std::string pluginFileProblem(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return {};
    }
    if (std::string problem = kindProblem(status.st_mode); !problem.empty()) {
        return problem;
    }
    // Another file may take the name between stat and open: opened without
    // waiting, and its kind checked again on the descriptor, a named pipe put
    // there cannot block the open and is refused before it is read.
    const Descriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0 || fstat(file.get(), &status) != 0) {
        return {};
    }
    if (std::string problem = kindProblem(status.st_mode); !problem.empty()) {
        return problem;
    }
    return elfHeadersProblem(file.get(), static_cast<std::uint64_t>(status.st_size));
}

}  // namespace hv
