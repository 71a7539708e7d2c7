// Language packages from outside bytes: the record and the older headerless form. Seeds come
// from the record's writer over small packages (dictionaries only; with a case table and
// user equivalents; with a tagger) and from a hand-made old form. What is read answers a few
// words and writes back into bytes that read again.
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "language_pkg_samples.h"
#include "tagger_samples.h"
#include "qvmrph/mdic/mdic.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtcat/tlp/language_pkg_context.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

// A few words through what was read: analyses, equivalents under tag prefixes, tags.
void use_package(language_pkg *pkg)
{
    language_pkg_mem_engine *engine = init_language_pkg_mem_engine(pkg);
    d_string *out = init_d_string(16);
    char buffer[64];
    if (out != nullptr) {
        (void)add_tags_language_pkg(pkg, "Nouns, Verbs");
        for (const char *word : {"houses", "House", "ran", "car", "zebra"}) {
            (void)generate_morpho_equivalent_language_pkg(out, word, nullptr, pkg, engine);
            (void)morpho_analyze_tlp(buffer, sizeof buffer, word, pkg, engine);
        }
        if (pkg->tagger != nullptr && engine != nullptr) {
            uint32_t starts[4], ends[4];
            (void)tag_string(buffer, sizeof buffer, starts, ends, 4, "the cats runs", pkg, engine);
        }
        (void)get_language_language_pkg(buffer, pkg);
    }
    free_d_string(out);
    rm_language_pkg_mem_engine(engine, pkg);
}

std::string record_bytes(const language_pkg *pkg)
{
    return bytes_written([&](FILE *f) { return write_language_pkg(f, pkg) == 1; });
}

}  // namespace

QV_FUZZ_TARGET(language_pkg)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::register_tagger_kinds();
    MemFile in(data, size);
    language_pkg *pkg = read_language_pkg(in.get());
    if (pkg == nullptr)
        return 0;
    use_package(pkg);
    qv_fuzz::reread_or_trap(record_bytes(pkg), read_language_pkg, rm_language_pkg);
    rm_language_pkg(pkg, 0);
    return 0;
}

QV_FUZZ_SEEDS(language_pkg)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::register_tagger_kinds();
    for (bool with_case : {false, true}) {
        language_pkg *pkg = qv_fuzz::sample_language_pkg(with_case);
        if (pkg == nullptr)
            continue;
        if (with_case) {
            qv_fuzz::TextFile user("car:auto,automobile\nauto:motorcar\n");
            if (user.ok())
                (void)add_user_language_pkg(pkg, user.path());
        }
        sink.add(record_bytes(pkg));
        rm_language_pkg(pkg, 0);
    }
    if (language_pkg *empty = init_language_pkg()) {
        sink.add(record_bytes(empty));
        rm_language_pkg(empty, 0);
    }
    // A record holding a tagger, so its reader and the tag lookups are reached.
    if (wtagger *tagger = qv_fuzz::small_wtagger()) {
        language_pkg *with_tagger = init_language_pkg();
        if (with_tagger != nullptr) {
            with_tagger->tagger = tagger;
            tagger->count++;
            sink.add(record_bytes(with_tagger));
            rm_language_pkg(with_tagger, 0);
        } else {
            rm_wtagger(tagger, 0);
        }
    }
}

// The headerless form: a tagger record, then a generation dictionary or another word.
QV_FUZZ_TARGET(language_pkg_old)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::register_tagger_kinds();
    MemFile in(data, size);
    language_pkg *pkg = read_language_pkg_old(in.get());
    if (pkg == nullptr)
        return 0;
    use_package(pkg);
    rm_language_pkg(pkg, 0);
    return 0;
}

QV_FUZZ_SEEDS(language_pkg_old)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::register_tagger_kinds();
    wtagger *tagger = qv_fuzz::small_wtagger();
    mdic *generation = qv_fuzz::sample_generation_mdic();
    if (tagger != nullptr && generation != nullptr) {
        const std::string head = bytes_written([&](FILE *f) { return write_wtagger(f, tagger) == 1; });
        const std::string dic = bytes_written([&](FILE *f) { return write_mdic(f, generation) == 1; });
        sink.add(head + qv_fuzz::le32(LANGUAGE_PKG_MDIC_MARKER) + dic);
        sink.add(head + std::string(4, '\0'));
    }
    rm_wtagger(tagger, 0);
    rm_mdic(generation, 0);
}
