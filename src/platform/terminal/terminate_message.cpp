// The released program's last words on an exception that nothing catches.
//
// The C++ runtime's own handler names the exception's type by demangling it,
// which links a demangler of some 35 KiB into a program that never shows a
// type name otherwise. This definition takes the place of that handler in the
// link (only the released program is linked with it): the same words, the
// exception's message, and the same abort, without the demangled name.
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
    if (const std::exception_ptr thrown = std::current_exception()) {
        try {
            std::rethrow_exception(thrown);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "terminate called after throwing an exception\n  what():  %s\n", error.what());
        } catch (...) {
            std::fputs("terminate called after throwing an exception\n", stderr);
        }
    } else {
        std::fputs("terminate called without an active exception\n", stderr);
    }
    std::abort();
}

}  // namespace __gnu_cxx
