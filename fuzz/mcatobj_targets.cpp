// The categoriser's record read from outside bytes. Seeds come from the writer in every
// written version over a categoriser with every part, and over a bare one; whatever the
// reader accepts must answer its access functions and write itself back into bytes it
// reads again.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/temp_files.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatobj/mcatobj_file.h"
#include "qvltk/qvltk_kinds.h"
#include "qvtcat/mcatobj/mcat_thesaurus.h"
#include "qvtcat/tests/mcatobj_sample.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/case_mapping.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

QV_FUZZ_TARGET(mcatobj)
{
    qv_fuzz::quiet_errors();
    MemFile in(data, size);
    mcatobj *obj = read_mcatobj(in.get());
    if (obj == nullptr)
        return 0;
    d_string *out = init_d_string(16);
    d_strings *names = init_d_strings(4);
    for (uint32_t i = 0; i < get_nb_cats_mcatobj(obj); i++) {
        get_catname_mcatobj(out, i, obj);
        get_rule_mcatobj(out, i, obj);
        get_expansion_mcatobj(out, i, obj);
        get_rule_expansion_str_mcatobj(out, get_name_at_mcatobj(obj, i), obj, nullptr);
    }
    get_all_rulenames_mcatobj(names, obj);
    get_rules_expansion_str_mcatobj(out, obj, names, nullptr);
    rm_d_strings(names, 0);
    free_d_string(out);
    // Only a categoriser with a name index can be written from version 4 on.
    if (obj->name_index != nullptr) {
        const std::string again = bytes_written([&](FILE *f) { return write_version_mcatobj(f, obj, 18, 0) == 1; });
        qv_fuzz::reread_or_trap(again, read_mcatobj, rm_mcatobj);
    }
    rm_mcatobj(obj, 0);
    return 0;
}

QV_FUZZ_SEEDS(mcatobj)
{
    qv_fuzz::quiet_errors();
    d_string *dir = init_d_string(64);
    const char *path = qv_tempdir(dir);
    mcatobj *full = mcatobj_sample::make_full(path != nullptr ? path : "");
    rm_case_mapping(full->case_mapping, 0);
    full->case_mapping = qv_fuzz::small_case_mapping();
    if (full->case_mapping != nullptr)
        full->case_mapping->count++;
    sink.add(bytes_written([&](FILE *f) { return write_version_mcatobj(f, full, 18, 0) == 1; }));
    // The punctuation map is a full code-point table: the other seeds go without it.
    rm_uni_punc_mapping(full->punctuation_mapping, 0);
    full->punctuation_mapping = nullptr;
    for (int32_t version : {5, 7, 8, 11, 13, 14, 15, 17})
        sink.add(bytes_written([&](FILE *f) { return write_version_mcatobj(f, full, version, 0) == 1; }));
    rm_mcatobj(full, 0);
    mcatobj *bare = mcatobj_sample::make_bare();
    sink.add(bytes_written([&](FILE *f) { return write_version_mcatobj(f, bare, 18, 0) == 1; }));
    rm_mcatobj(bare, 0);
    mcatobj_sample::remove_thesaurus_dir(path);
    free_d_string(dir);
}

// The thesaurus text a categoriser build reads: any lines over the categories "sport" and
// "vehicle"; what builds must write its record and read it back. Its working files go
// beside the input and are removed with it.
QV_FUZZ_TARGET(mcatobj_thesaurus_text)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::TempFile text(data, size);
    if (!text.ok())
        return 0;
    mcatobj *categories = mcatobj_sample::make_bare();
    register_qvltk_kinds();
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
    if (tk != nullptr) {
        add_count_tokenizer_o(tk);
        mcatobj_thsrs *t = build_thesaurus_mcatobj(text.path(), categories->name_index, tk, nullptr);
        if (t != nullptr) {
            const std::string bytes = bytes_written([&](FILE *f) { return write_mcatobj_thsrs(f, t) == 1; });
            qv_fuzz::reread_or_trap(bytes, read_mcatobj_thsrs, rm_mcatobj_thsrs);
            rm_mcatobj_thsrs(t, 0);
        }
        rm_tokenizer_o(tk, 0);
    }
    for (const char *suffix : {".th2", ".th3", ".th4"})
        remove((std::string(text.path()) + suffix).c_str());
    rm_mcatobj(categories, 0);
    return 0;
}

QV_FUZZ_SEEDS(mcatobj_thesaurus_text)
{
    sink.add("sport:  football, soccer ,ball\nvehicle:ball,car\nunknown:x\nno colon\n");
    sink.add("vehicle:auto,automobile,car,machine,motorcar\nsport:\n");
}

// The custom-expansion text a categoriser build reads: any lines over the categories
// "sport" and "vehicle"; the expansions it takes answer the access functions and travel
// through the categoriser's record.
QV_FUZZ_TARGET(mcatobj_custom_expansions)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::TempFile text(data, size);
    mcatobj *obj = mcatobj_sample::make_bare();
    if (!text.ok() || obj == nullptr) {
        rm_mcatobj(obj, 0);
        return 0;
    }
    if (build_custom_expansion_mcatobj(obj, text.path(), obj->name_index) == 1) {
        d_string *out = init_d_string(16);
        for (uint32_t i = 0; i < get_nb_cats_mcatobj(obj); i++)
            get_expansion_mcatobj(out, i, obj);
        free_d_string(out);
        for (int32_t version : {5, 18}) {
            const std::string bytes =
                bytes_written([&](FILE *f) { return write_version_mcatobj(f, obj, version, 0) == 1; });
            qv_fuzz::reread_or_trap(bytes, read_mcatobj, rm_mcatobj);
        }
    }
    rm_mcatobj(obj, 0);
    return 0;
}

QV_FUZZ_SEEDS(mcatobj_custom_expansions)
{
    sink.add("vehicle:car,bus\nunknown:x\nsport__QV_COLON__x:p:q\nspare\n\n");
    sink.add("sport:goal,@vehicle\nvehicle:\n");
}
