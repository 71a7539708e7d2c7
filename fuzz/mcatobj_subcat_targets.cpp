// The sub-category generator's record read from outside bytes. Seeds come from the writer
// in every version over a generator with every part (the sample categoriser, known items,
// second values) and over one without the optional parts; whatever the reader accepts must
// answer its lookups and write itself back into bytes it reads again.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "mcatobj_small_sample.h"
#include "qvcl/clmatcher.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/static_d_strings.h"
#include "qvstd/temp_files.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatobj/mcatobj_subcat.h"
#include "qvtcat/tests/mcatobj_sample.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/static_hash_string.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

QV_FUZZ_TARGET(mcatobj_subcat)
{
    qv_fuzz::quiet_errors();
    MemFile in(data, size);
    mcatobj_subcat_generator *g = read_mcatobj_subcat_generator(in.get());
    if (g == nullptr)
        return 0;
    const static_hash_string *keys = get_rules_mcatobj_subcat_generator(g);
    for (uint32_t i = 0; i < get_nb_cats_mcatobj(g->categoriser); i++)
        get_info_static_hash_string(get_name_at_mcatobj(g->categoriser, i), keys);
    if (g->key_values != nullptr)
        get_at_static_d_strings(0, g->key_values);
    // Only a categoriser with a name index can be written again.
    if (g->categoriser->name_index != nullptr) {
        const std::string again = bytes_written([&](FILE *f) { return write_mcatobj_subcat_generator(f, g) == 1; });
        qv_fuzz::reread_or_trap(again, read_mcatobj_subcat_generator, rm_mcatobj_subcat_generator);
    }
    rm_mcatobj_subcat_generator(g, 0);
    return 0;
}

QV_FUZZ_SEEDS(mcatobj_subcat)
{
    qv_fuzz::quiet_errors();
    mcatobj_subcat_generator *g = init_mcatobj_subcat_generator();
    g->categoriser = mcatobj_sample::make_bare();
    g->categoriser->count++;
    g->keys = mcatobj_sample::index_of({"sport", "vehicle"});
    g->key_values = mcatobj_sample::static_strings_of({"Sports", "Cars"});
    for (int32_t version : {1, 2, 3, 4})
        sink.add(bytes_written([&](FILE *f) { return write_version_mcatobj_subcat_generator(f, g, version) == 1; }));
    g->second_values = mcatobj_sample::static_strings_of({"s", "v"});
    qv_fuzz::TextFile known("alpha,sport\tvehicle\nbeta,vehicle\n");
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
    d_string *message = init_d_string(64);
    if (tk != nullptr && known.ok())
        g->known_items = build_synonym_list(known.path(), 1, tk, message);
    inc_refcount_clmatcher(g->known_items);
    free_d_string(message);
    sink.add(bytes_written([&](FILE *f) { return write_version_mcatobj_subcat_generator(f, g, 4) == 1; }));
    // The sample with every part.
    d_string *dir = init_d_string(64);
    const char *path = qv_tempdir(dir);
    mcatobj *full = qv_fuzz::small_full_mcatobj(path);
    rm_mcatobj(g->categoriser, 0);
    g->categoriser = full;
    full->count++;
    sink.add(bytes_written([&](FILE *f) { return write_version_mcatobj_subcat_generator(f, g, 4) == 1; }));
    rm_mcatobj_subcat_generator(g, 0);
    mcatobj_sample::remove_thesaurus_dir(path);
    free_d_string(dir);
}
