// Multi-language stemmers from outside bytes (the stream record or a file with its header),
// stemming a few phrases when they read; and language-package list and key configuration
// files over outside text, in a directory that also holds one readable package and one
// user-equivalents file for the lines to name. Seeds: the writer's record, cut and whole.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvltk/tests/language_id_words.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_builder.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/temp_files.h"
#include "qvtcat/multi_stemming_queries/multi_stemming_queries.h"
#include "qvtcat/stemming_queries/stemming_queries.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtcat/tlp/multi_language_pkg.h"

using qv_fuzz::bytes_written;
using qv_fuzz::selected;

namespace {

// A fresh dictionary of a few English words (no use taken); null on failure. The test
// fixtures' builders need the test framework, which the fuzz drivers do not link.
mdic *small_dictionary()
{
    at_l13 *a = nullptr;
    {
        const char list[] = "apples,1\ncity,0\nhouses,1\n";
        qv_fuzz::MemFile in(reinterpret_cast<const uint8_t *>(list), sizeof list - 1);
        a = lst_atl13(in.get(), 1, ',', 8);
    }
    fso *editable = a != nullptr ? at_l13_to_fsobject(a) : nullptr;
    fso *packed = editable != nullptr ? at_l13_fso_to_at_dir_13_fso(editable) : nullptr;
    rm_fsobject(editable);
    if (packed == nullptr)
        return nullptr;
    const char codes[] = "2\n100\n0:N\n1:N.PL\n";
    qv_fuzz::MemFile in(reinterpret_cast<const uint8_t *>(codes), sizeof codes - 1);
    return mk_mdic_from_fso(packed, in.get(), nullptr);
}

// English (2) and French (3) stemmers over one identifier that also knows words of language
// 400; null on failure.
multi_stemming_queries *small_multi_stemmer()
{
    language_id *lid = lid_words::build_identifier(
        {{2, {"houses", "apples", "city"}}, {3, {"maison", "pomme", "city"}}, {400, {"zorg", "blip"}}});
    stemming_queries *stemmers[2] = {nullptr, nullptr};
    for (stemming_queries *&s : stemmers) {
        mdic *md = small_dictionary();
        tokenizer_o *tk = charset_tkize_to_tokenizer_o(create_utf8_charset_tkize());
        s = md != nullptr && tk != nullptr ? build_stemming_queries(md, tk, nullptr) : nullptr;
        if (s == nullptr) {
            rm_mdic(md, 0);
            rm_tokenizer_o(tk, 0);
        }
    }
    multi_stemming_queries *m = lid != nullptr && stemmers[0] != nullptr && stemmers[1] != nullptr
                                    ? build_multi_stemming_queries(2, "english\0french", stemmers, lid)
                                    : nullptr;
    if (m == nullptr) {
        rm_language_id(lid, 0);
        rm_stemming_queries(stemmers[0], 0);
        rm_stemming_queries(stemmers[1], 0);
    }
    return m;
}

// What a read stemmer must survive: lookups whose items stay inside their phrase.
void exercise(const multi_stemming_queries *m)
{
    stemming_queries_context *context = init_stemming_queries_context();
    dl_tab *starts = init_dl_tab(4), *ends = init_dl_tab(4), *markers = init_dl_tab(4), *offsets = init_dl_tab(4);
    d_string *texts = init_d_string(16);
    if (context != nullptr && starts != nullptr && ends != nullptr && markers != nullptr && offsets != nullptr &&
        texts != nullptr)
        for (const char *phrase : {"houses apples foo bar", "maison pomme houses", "zorg houses", "city", ""}) {
            const uint32_t n = lookup_multi_stemming_queries(starts, ends, markers, offsets, texts, phrase, m, context);
            const int32_t length = static_cast<int32_t>(std::string(phrase).size());
            for (uint32_t k = 0; k < n; k++)
                if (get_at_dl_tab(starts, k) < 0 || get_at_dl_tab(ends, k) >= length)
                    __builtin_trap();
        }
    free_d_string(texts);
    free_dl_tab(offsets);
    free_dl_tab(markers);
    free_dl_tab(ends);
    free_dl_tab(starts);
    rm_stemming_queries_context(context, 0);
}

// Paths come from the text; keep the loaders away from devices that never end.
bool names_a_device(const std::string &text)
{
    for (const char *part : {"dev/", "proc/", "sys/", "fd/"})
        if (text.find(part) != std::string::npos)
            return true;
    return false;
}

// A small package file (header and record) for the lines to name; made once.
const std::string &package_file_bytes()
{
    static const std::string bytes = [] {
        mdic *md = small_dictionary();
        language_pkg *pkg = md != nullptr ? build_language_pkg(nullptr, nullptr, md, 2, nullptr, nullptr, nullptr, nullptr)
                                          : nullptr;
        if (pkg == nullptr) {
            rm_mdic(md, 0);
            return std::string();
        }
        std::string out = bytes_written([pkg](FILE *f) {
            return write_file_type(f, 1, LANGUAGE_PKG_TYPE) == 1 && write_language_pkg(f, pkg) == 1;
        });
        rm_language_pkg(pkg, 0);
        return out;
    }();
    return bytes;
}

// The text as "in.txt" beside "p.pkg" and "u.txt" in a fresh directory, loaded; what loads
// is looked up and released.
template <class Load>
int load_text_collection(const uint8_t *data, size_t size, Load load)
{
    qv_fuzz::quiet_errors();
    register_qvcl_kinds();
    const std::string text = qv_fuzz::text_of(data, size);
    if (names_a_device(text))
        return 0;
    qv_tempdir_holder dir;
    if (dir.get() == nullptr)
        return 0;
    const std::string base = dir.get();
    if (!qv_fuzz::write_file_bytes(base + "/p.pkg", package_file_bytes()) ||
        !qv_fuzz::write_file_bytes(base + "/u.txt", "car:auto,automobile\n") ||
        !qv_fuzz::write_file_bytes(base + "/in.txt", text))
        return 0;
    multi_language_pkg *collection = load((base + "/in.txt").c_str());
    if (collection != nullptr) {
        for (uint32_t language : {0u, 2u, 3u})
            get_tlp_multi_language_pkg(collection, language);
        get_tlp_from_name_multi_language_pkg(collection, "k");
        rm_multi_language_pkg(collection, 0);
    }
    return 0;
}

}  // namespace

QV_FUZZ_TARGET(multi_stemming_queries)
{
    qv_fuzz::quiet_errors();
    register_qvcl_kinds();
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 2, &s))
        return 0;
    multi_stemming_queries *m = qv_fuzz::read_stream_or_file(
        s, [](FILE *in) { return read_multi_stemming_queries(in); },
        [](const char *path) { return load_multi_stemming_queries(path); });
    if (m != nullptr) {
        exercise(m);
        rm_multi_stemming_queries(m, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(multi_stemming_queries)
{
    register_qvcl_kinds();
    if (multi_stemming_queries *m = small_multi_stemmer()) {
        const std::string record = bytes_written([m](FILE *f) { return write_multi_stemming_queries(f, m) == 1; });
        sink.add(selected(0, record));
        sink.add(selected(0, record.substr(0, record.size() / 2)));   // cut inside a stemmer
        sink.add(selected(1, bytes_written([m](FILE *f) {
                              return write_file_type(f, 1, MULTI_STEMMING_QUERIES_TYPE) == 1 &&
                                     write_multi_stemming_queries(f, m) == 1;
                          })));
        rm_multi_stemming_queries(m, 0);
    }
}

QV_FUZZ_TARGET(multi_language_pkg_list)
{
    return load_text_collection(data, size, load_txt_multi_language_pkg);
}

QV_FUZZ_SEEDS(multi_language_pkg_list)
{
    sink.add("# packages\nenglish:p.pkg\nFR:p.pkg\nno separator\n");
    sink.add("english:p.pkg\nklingon:p.pkg\n");
    sink.add("english:missing.pkg\n:\n:p.pkg\nenglish:\n");
}

QV_FUZZ_TARGET(multi_language_pkg_config)
{
    return load_text_collection(data, size, load_config_multi_language_pkg);
}

QV_FUZZ_SEEDS(multi_language_pkg_config)
{
    sink.add("# keys\n  k\t: p.pkg TAGS=Noun:Verb\nu: USER=u.txt\nb: p.pkg,USER=u.txt\n");
    sink.add("k p.pkg\nk:\n:p.pkg\nk: TAGS= USER= p.pkg TAGS=::\n");
    sink.add("k: missing.pkg\n");
    sink.add("k: USER=missing.txt\n");
}
