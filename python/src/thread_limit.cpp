// ThreadLimit: tbb::global_control as a Python context manager.
#include "thread_limit.hpp"

#include <memory>

#include <tbb/global_control.h>

namespace py = pybind11;

namespace nbrmapc_python {
namespace {

// The plug-in shares this process's oneTBB, so the limit applies to its loops.
// While several limits are active the smallest one holds.
class ThreadLimit {
public:
    explicit ThreadLimit(std::size_t threads) : threads_(threads) {
        if (threads == 0) throw py::value_error("a thread limit must be at least 1");
    }
    ThreadLimit& enter() {
        if (!control_) {
            control_ =
                std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, threads_);
        }
        return *this;
    }
    void exit(const py::args&) { control_.reset(); }
    std::size_t threads() const { return threads_; }
    static std::size_t active() {
        return tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
    }

private:
    std::size_t threads_;
    std::unique_ptr<tbb::global_control> control_;
};

}  // namespace

void registerThreadLimit(py::module_& m) {
    py::class_<ThreadLimit>(
        m, "ThreadLimit", "``with ThreadLimit(n):`` runs the plug-in's parallel loops on at most n threads.")
        .def(py::init<std::size_t>(), py::arg("threads"))
        .def("__enter__", &ThreadLimit::enter, py::return_value_policy::reference_internal)
        .def("__exit__", &ThreadLimit::exit)
        .def_property_readonly("threads", &ThreadLimit::threads, "The most threads the loops may use.")
        .def_static("active", &ThreadLimit::active,
                    "The limit in force now: the smallest active one, or oneTBB's default without any.");
}

}  // namespace nbrmapc_python
