// The arc4random family over getrandom, defined inside the module (hidden). The static C++
// runtime refers to arc4random, which the C library only offers from glibc 2.36 on; these
// definitions keep the module loadable on glibc 2.34.
#include <sys/random.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" {

__attribute__((visibility("hidden"))) void arc4random_buf(void* buf, std::size_t n) {
    auto* p = static_cast<unsigned char*>(buf);
    while (n > 0) {
        ssize_t got = getrandom(p, n, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            std::abort();  // no entropy source at all: nothing sound to return
        }
        p += got;
        n -= static_cast<std::size_t>(got);
    }
}

__attribute__((visibility("hidden"))) std::uint32_t arc4random() {
    std::uint32_t v;
    arc4random_buf(&v, sizeof v);
    return v;
}

__attribute__((visibility("hidden"))) std::uint32_t arc4random_uniform(std::uint32_t bound) {
    if (bound < 2) return 0;
    std::uint32_t min = -bound % bound;  // rejects the low values that would bias the result
    for (;;) {
        std::uint32_t r = arc4random();
        if (r >= min) return r % bound;
    }
}
}
