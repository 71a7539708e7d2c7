// Outside text through phrase extraction with outside capacities, over a small package made
// once. The first bytes choose the byte and kind capacities and the kinds requested, the rest
// (up to a NUL) is the text; nothing may be written past either capacity.
#include <algorithm>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "tagger_samples.h"
#include "qvtcat/tests/phrase_package_sample.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtcat/tlp/language_pkg_context.h"
#include "qvtcat/tlp/language_pkg_phrases.h"

namespace {

constexpr size_t kRoom = 320;      // bytes offered at most
constexpr size_t kKinds = 24;      // kinds offered at most
constexpr char kUnwritten = '\x7f';

// Made once and kept for the process; every run only reads the package and reuses the engine.
struct phrase_sample {
    language_pkg *pkg = nullptr;
    language_pkg_mem_engine *engine = nullptr;
};

const phrase_sample &sample()
{
    static phrase_sample s = [] {
        phrase_sample p;
        qv_fuzz::register_tagger_kinds();
        p.pkg = phrase_package::make_package();
        p.engine = p.pkg != nullptr ? init_language_pkg_mem_engine(p.pkg) : nullptr;
        return p;
    }();
    return s;
}

// The bytes from capacity on are as they were, and every phrase below it is NUL-ended.
void check_buffer(const char *out, size_t capacity, uint32_t count)
{
    for (size_t i = capacity; i < kRoom; i++)
        if (out[i] != kUnwritten)
            __builtin_trap();
    size_t at = 0;
    for (uint32_t k = 0; k < count; k++) {
        const void *nul = at < capacity ? memchr(out + at, '\0', capacity - at) : nullptr;
        if (nul == nullptr)
            __builtin_trap();
        at = static_cast<size_t>(static_cast<const char *>(nul) - out) + 1;
    }
}

}  // namespace

QV_FUZZ_TARGET(language_pkg_phrases)
{
    const phrase_sample &p = sample();
    if (p.pkg == nullptr || p.engine == nullptr || size < 3)
        return 0;
    const size_t capacity = data[0] % kRoom;
    const size_t kinds_capacity = data[1] % kKinds;
    const size_t nb_requested = std::min<size_t>(data[2] % 12, size - 3);
    int32_t requested[12];
    for (size_t i = 0; i < nb_requested; i++)
        requested[i] = static_cast<int32_t>(data[3 + i] % 12) - 1;
    const std::string text(std::string(reinterpret_cast<const char *>(data + 3 + nb_requested),
                                       size - 3 - nb_requested).c_str());
    char out[kRoom];
    int32_t kinds[kKinds];
    memset(out, kUnwritten, sizeof(out));
    for (int32_t &k : kinds)
        k = -100;
    const uint32_t n = phrase_extract(out, static_cast<uint32_t>(capacity), kinds, static_cast<uint32_t>(kinds_capacity),
                                      text.c_str(), requested, static_cast<uint32_t>(nb_requested), p.pkg, p.engine);
    if (n > kinds_capacity)
        __builtin_trap();
    for (size_t i = 0; i < kKinds; i++)
        if ((i < n && (kinds[i] < 1 || kinds[i] > 9)) || (i >= kinds_capacity && kinds[i] != -100))
            __builtin_trap();
    check_buffer(out, capacity, n);
    for (auto *extract : {np_extract_language_pkg, pn_extract_language_pkg}) {
        memset(out, kUnwritten, sizeof(out));
        const uint32_t m = extract(out, static_cast<uint32_t>(capacity), text.c_str(), p.pkg, p.engine);
        check_buffer(out, capacity, m);
    }
    return 0;
}

QV_FUZZ_SEEDS(language_pkg_phrases)
{
    const std::string kinds("\xc8\x0c\x0a\x04\x05\x08\x02\x03\x06\x07\x09\x0a\x0b", 13);   // every kind
    sink.add(kinds + "john john red car red red cars");
    sink.add(kinds + "cars and car cars");
    sink.add(std::string("\x10\x02\x02\x05\x0a", 5) + "red red cars john");
    sink.add(std::string("\x01\x05\x01\x04", 4) + "john red car");
    sink.add(std::string("\xff\x17\x00", 3) + "red car\0cars");
}
