// Whole index sets loaded as the query mode of _rux_mox loads them, checked as -check checks
// them and asked every request form; and request lines answered over those sets. The sets
// are built once per process by the project's own build (index_sets.h).
#include <string>

#include "fuzz_support.h"
#include "index_sets.h"

namespace {

constexpr size_t kMaxRequestBytes = 16384;   // one input's requests, so that a run stays short

}  // namespace

// Input: byte 0 picks the variant (full index at map levels 0 and 1; builder-only; main index
// with a builder beside it at level 2; full index at level 2), byte 1 the member of its set, and the rest
// stands for that member's bytes while the set is loaded, checked and asked every request
// form and every BSEARCH operator. The other members stay as built. The order of variants
// and members (index_sets.cpp) is part of this encoding: saved inputs depend on it. At map
// level 0 a P.ccd keeps its built length (cut or padded with zeros), since one of another
// length ends the process by design.
QV_FUZZ_TARGET(index_set)
{
    const std::vector<qv_fuzz::IndexVariant> &variants = qv_fuzz::index_variants();
    if (variants.empty() || size < 2)
        return 0;
    const size_t variant = data[0] % variants.size();
    const size_t nb_members = variants[variant].members.size();
    if (nb_members == 0)
        return 0;
    const size_t member = data[1] % nb_members;
    qv_fuzz::run_variant(variant, member, std::string(reinterpret_cast<const char *>(data + 2), size - 2),
                         qv_fuzz::every_request());
    return 0;
}

// Every member of every variant as built: the fuzzer damages one at a time.
QV_FUZZ_SEEDS(index_set)
{
    const std::vector<qv_fuzz::IndexVariant> &variants = qv_fuzz::index_variants();
    for (size_t v = 0; v < variants.size(); v++)
        for (size_t m = 0; m < variants[v].members.size(); m++)
            sink.add(std::string{static_cast<char>(v), static_cast<char>(m)} + qv_fuzz::pristine_member(v, m));
}

// Input: byte 0 picks the variant, the rest is request lines answered over its set as built
// (the first kMaxRequestBytes of them), after the structural check.
QV_FUZZ_TARGET(request_index)
{
    const std::vector<qv_fuzz::IndexVariant> &variants = qv_fuzz::index_variants();
    if (variants.empty() || size < 1)
        return 0;
    const size_t n = std::min(size - 1, kMaxRequestBytes);
    qv_fuzz::run_variant(data[0] % variants.size(), SIZE_MAX, "",
                         std::string(reinterpret_cast<const char *>(data + 1), n));
    return 0;
}

QV_FUZZ_SEEDS(request_index)
{
    const std::vector<qv_fuzz::IndexVariant> &variants = qv_fuzz::index_variants();
    const std::string &all = qv_fuzz::every_request();
    for (size_t v = 0; v < variants.size(); v++) {
        sink.add(std::string(1, static_cast<char>(v)) + all);
        // One request a seed too, so that mutations reach each form on its own.
        for (size_t at = 0; v == 0 && at < all.size();) {
            const size_t end = all.find('\n', at);
            sink.add(std::string(1, '\0') + all.substr(at, end - at + 1));
            at = end + 1;
        }
    }
}
