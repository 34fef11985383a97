// A note in the plug-in's file that says whether the compiler optimised it, for packaging checks.
//
// __OPTIMIZE__ is the compiler's own macro for any -O level above zero, so the note
// follows the flags the plug-in was really compiled with, whatever the build type
// was called. The section is allocated, so stripping the file keeps it.

namespace {

#if defined(__OPTIMIZE__)
#define NBRMAPC_OPTIMISATION "optimised"
#else
#define NBRMAPC_OPTIMISATION "not optimised"
#endif

#if defined(NDEBUG)
#define NBRMAPC_ASSERTIONS "assertions off"
#else
#define NBRMAPC_ASSERTIONS "assertions on"
#endif

[[gnu::used, gnu::section(".nbrmapc.build")]] const char kBuildNote[] =
    "nbrmapc build: " NBRMAPC_OPTIMISATION ", " NBRMAPC_ASSERTIONS;

}  // namespace
