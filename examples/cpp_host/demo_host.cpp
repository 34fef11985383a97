// A small host program: loads the plug-in, runs one lookup on a built-in image, prints both.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <exception>
#include <iostream>
#include <string>

#include "hv/arrays.hpp"
#include "hv/errors.hpp"
#include "hv/plugin.hpp"

namespace {

constexpr std::uint64_t kRows = 7;
constexpr std::uint64_t kCols = 12;
// Rows as a person reads them; the host stores them column by column.
constexpr std::array<const char*, kRows> kPicture = {
    "............",  //
    "..####......",  //
    ".######..##.",  //
    ".######..##.",  //
    ".######.....",  //
    "..####...#..",  //
    "............",  //
};

// 3-by-3 index bits: 8 above, 2 left, 16 centre, 128 right, 32 below.
bool onPerimeter(unsigned index) {
    const bool centre = index & 16u;
    const bool all4Neighbours = (index & 8u) && (index & 2u) && (index & 128u) && (index & 32u);
    return centre && !all4Neighbours;
}

// Built against an installed nbrmapc, the host is told where its plug-in is; in this
// repository's build it sits next to the program.
std::string defaultPluginPath() {
#if defined(NBRMAPC_PLUGIN_PATH)
    return NBRMAPC_PLUGIN_PATH;
#else
    std::string exe(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size());
    exe.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return exe.substr(0, exe.rfind('/') + 1) + "libnbrmapc.so";
#endif
}

void print(const char* title, const hvArray& image) {
    const auto* pixels = static_cast<const bool*>(image.get_pdata());
    std::cout << title << '\n';
    for (std::uint64_t r = 0; r < image.get_M(); ++r) {
        for (std::uint64_t c = 0; c < hvGetN(&image); ++c) {
            std::cout << (pixels[c * image.get_M() + r] ? '#' : '.');
        }
        std::cout << '\n';
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const hv::Plugin plugin = hv::Plugin::load(argc > 1 ? argv[1] : defaultPluginPath());

        std::array<bool, kRows * kCols> pixels{};
        for (std::uint64_t r = 0; r < kRows; ++r) {
            for (std::uint64_t c = 0; c < kCols; ++c) {
                pixels[c * kRows + r] = kPicture[r][c] == '#';
            }
        }
        std::array<bool, 512> lut{};
        for (unsigned i = 0; i < lut.size(); ++i) {
            lut[i] = onPerimeter(i);
        }
        const std::uint64_t imageDims[] = {kRows, kCols};
        const std::uint64_t lutDims[] = {512, 1};
        const hv::ArrayPtr image = hv::borrowArray(pixels.data(), hvLOGICAL_CLASS, 2, imageDims);
        const hv::ArrayPtr table = hv::borrowArray(lut.data(), hvLOGICAL_CLASS, 2, lutDims);

        const std::vector<hv::ArrayPtr> outputs = plugin.call(1, {image.get(), table.get()});
        std::cout << "plug-in: " << plugin.path() << "\n\n";
        print("image:", *image);
        print("\nperimeter (3-by-3 lookup table):", *outputs.at(0));
        return 0;
    } catch (const hv::Error& e) {
        std::cerr << "nbrmapc_demo_host: error: " << e.what() << " [" << e.identifier() << "]\n";
    } catch (const std::exception& e) {
        std::cerr << "nbrmapc_demo_host: error: " << e.what() << '\n';
    }
    return 1;
}
