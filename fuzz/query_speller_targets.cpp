// Fuzz targets of the query speller: its stored body (seeded by the writer with and without
// default context, with an absent trigger), the stored context, and the text configurations
// (the -speller_config file, the configuration of a stored speller's parts, the context's
// configuration). The configurations are read in a private folder holding a stored query
// speller, a thread speller, a dictionary speller, word lists and the parts, so that the
// names they give resolve there; texts naming other folders are passed over.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "speller_samples.h"
#include "qvfs/algo/gene_map.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvltk/tests/language_id_words.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/shared_uses.h"
#include "qvstd/temp_files.h"
#include "qvtkzo/bytetkzo.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zedaziz/query_speller/query_speller.h"
#include "zedaziz/query_speller/query_speller_config.h"
#include "zedaziz/query_speller/query_speller_context.h"
#include "zedaziz/rspeller/rspeller.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_core.h"
#include "zedaziz/speller/speller_multi.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/speller/speller_tokenizer.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

void start()
{
    qv_fuzz::start_spellers();
}

void use_query_speller(query_speller *qs)
{
    (void)bytes_written([&](FILE *f) { return write_query_speller(f, qs) == 1; });
    query_speller_context *c = create_default_context_query_speller(qs);
    d_string *key = init_d_string(8);
    if (c != nullptr && key != nullptr) {
        (void)set_active_key_query_speller_context(c, "en", qs);
        (void)get_active_key_query_speller_context(c, qs, key);
    }
    (void)get_speller_for_lang_query_speller(qs, "en");
    (void)get_rspeller_query_speller(qs, 2);
    free_d_string(key);
    rm_query_speller_context(c, c != nullptr ? c->owner : 0);
}

multi_speller *sample_multi_speller()
{
    language_id *lid = lid_words::build_identifier({{2, {"the", "cat"}}});
    thread_speller *ts = qv_fuzz::sample_core_thread_speller();
    tokenizer_o *tk = init_tokenizer_o_bytetkzo();
    const uint32_t lang = 2;
    return build_multi_speller(1, lid, &ts, nullptr, &lang, tk);
}

// One special speller (first-word trigger only when one_trigger), the parts and a context.
query_speller *sample_query_speller(bool one_trigger, bool context)
{
    query_speller *qs = init_query_speller();
    if (qs == nullptr)
        return nullptr;
    qv_fuzz::add_sample_special_speller(qs, !one_trigger);
    qs->max_words_trigger = 3;
    if ((qs->ms = sample_multi_speller()) != nullptr)
        take_shared_use(qs->ms->count);
    if ((qs->tokenizer = init_tokenizer_o_bytetkzo()) != nullptr)
        take_shared_use(qs->tokenizer->count);
    if ((qs->cs = init_case_semantic()) != nullptr)
        take_shared_use(qs->cs->count);
    if (context && (qs->default_context = init_query_speller_context()) != nullptr) {
        take_shared_use(qs->default_context->count);
        const int32_t languages[] = {2, 3};
        set_active_languages_query_speller_context(qs->default_context, 2, languages);
        qs->default_context->blocking['@'] = 1;
    }
    return qs;
}

void write_text(const std::string &path, const char *text)
{
    if (FILE *out = fopen(path.c_str(), "w")) {
        fputs(text, out);
        fclose(out);
    }
}

// The private folder: "q.bin" a stored query speller, "t.ts" a thread speller, "d.rs" a
// dictionary speller, "w.txt" a word list, "c.cfg" a context configuration, and the parts
// "m.ms", "k.tkz", "s.txt", "f.fso". Made once, removed at exit.
std::string config_folder()
{
    static std::string folder;
    if (!folder.empty())
        return folder;
    d_string *name = init_d_string(100);
    if (name == nullptr || qv_tempdir(name) == nullptr) {
        free_d_string(name);
        return folder;
    }
    folder = get_buff_d_string(name);
    free_d_string(name);
    static std::string removed;
    removed = folder;
    atexit([] { qv_remove_tempdir(removed.c_str()); });
    query_speller *qs = sample_query_speller(true, true);
    if (qs == nullptr)
        return folder;
    save_query_speller((folder + "/q.bin").c_str(), qs);
    if (FILE *out = fopen((folder + "/t.ts").c_str(), "wb")) {
        write_file_type(out, 1, THREAD_SPELLER_TYPE);
        write_thread_speller(out, qs->special[0]);
        p_fclose(out);
    }
    if (rspeller *rs = init_rspeller()) {
        rs->ts = qs->special[0];
        save_rspeller((folder + "/d.rs").c_str(), rs);
        rs->ts = nullptr;
        rm_rspeller(rs, 0);
    }
    save_multi_speller((folder + "/m.ms").c_str(), qs->ms);
    save_tokenizer_o((folder + "/k.tkz").c_str(), qs->tokenizer);
    save_fso((folder + "/f.fso").c_str(), qs->first_triggers[0]);
    if (FILE *out = fopen((folder + "/s.txt").c_str(), "w")) {
        write_to_txt_file_case_semantic(out, qs->cs);
        fclose(out);
    }
    write_text(folder + "/w.txt", "kat\ndok\n");
    write_text(folder + "/c.cfg", "LANGUAGES:en,fr\nBLOCKING_CHAR:@\nMIN_WORD_LENGTH_SPELLING:2\n");
    rm_query_speller(qs, 0);
    return folder;
}

}   // namespace

QV_FUZZ_TARGET(query_speller)
{
    start();
    MemFile in(data, size);
    if (query_speller *qs = read_query_speller(in.get())) {
        use_query_speller(qs);
        rm_query_speller(qs, qs->owner);
    }
    return 0;
}

QV_FUZZ_SEEDS(query_speller)
{
    start();
    for (bool one_trigger : {false, true})
        for (bool context : {false, true}) {
            query_speller *qs = sample_query_speller(one_trigger, context);
            sink.add(bytes_written([&](FILE *f) { return write_query_speller(f, qs) == 1; }));
            rm_query_speller(qs, 0);
        }
}

QV_FUZZ_TARGET(query_speller_context)
{
    start();
    MemFile in(data, size);
    if (query_speller_context *c = read_query_speller_context(in.get())) {
        (void)bytes_written([&](FILE *f) { return write_query_speller_context(f, c) == 1; });
        rm_query_speller_context(c, c->owner);
    }
    return 0;
}

QV_FUZZ_SEEDS(query_speller_context)
{
    start();
    query_speller_context *c = init_query_speller_context();
    sink.add(bytes_written([&](FILE *f) { return write_query_speller_context(f, c) == 1; }));
    rm_query_speller_context(c, 0);
    // A configured language list, so that the reader's language loop is seeded too.
    const std::string folder = config_folder();
    if (!folder.empty()) {
        if (query_speller_context *configured = load_from_config_file_query_speller_context((folder + "/c.cfg").c_str())) {
            sink.add(bytes_written([&](FILE *f) { return write_query_speller_context(f, configured) == 1; }));
            rm_query_speller_context(configured, 0);
        }
    }
    query_speller *qs = sample_query_speller(false, true);
    sink.add(bytes_written([&](FILE *f) { return write_query_speller_context(f, qs->default_context) == 1; }));
    rm_query_speller(qs, 0);
}

// The first byte chooses the reader: '0' the -speller_config file, '1' the parts'
// configuration, anything else the context's configuration; the rest is the text.
QV_FUZZ_TARGET(query_speller_config)
{
    start();
    if (size == 0)
        return 0;
    const std::string text = qv_fuzz::text_of(data + 1, size - 1);
    // Names with a folder would leave the private folder: devices and pipes could block.
    if (text.find_first_of("/\\") != std::string::npos)
        return 0;
    const std::string folder = config_folder();
    if (folder.empty())
        return 0;
    const std::string path = folder + "/in.cfg";
    if (FILE *out = fopen(path.c_str(), "wb")) {
        fwrite(text.data(), 1, text.size(), out);
        fclose(out);
    } else {
        return 0;
    }
    if (data[0] == '0' || data[0] == '1') {
        query_speller *qs = data[0] == '0' ? load_txt_query_speller(path.c_str())
                                           : load_from_config_file_query_speller(path.c_str());
        if (qs != nullptr) {
            use_query_speller(qs);
            rm_query_speller(qs, qs->owner);
        }
    } else if (query_speller_context *c = load_from_config_file_query_speller_context(path.c_str())) {
        rm_query_speller_context(c, c->owner);
    }
    return 0;
}

QV_FUZZ_SEEDS(query_speller_config)
{
    start();
    sink.add("0BINDATA=q.bin\nen: d.rs\nfr : t.ts, EXCLUDED_WORDS=w.txt, USER_DIC=w.txt, PREDEFINED=w.txt\n");
    sink.add("0# comment\n\nBINDATA=q.bin\nCHMAP=x\nen t.ts\nde: EXCLUDED_WORDS=w.txt\n");
    sink.add("0CASE_MAPPING=x\nen: t.ts\n");
    sink.add("0BINDATA=q.bin\nen: d.srs\nfr: t.ss, VARIATIONS=x\n");
    // The parts' names are read as written: the fuzz run's folder holds none of them.
    sink.add("1NB_SPECIAL_SPELLERS:1\nSPECIAL_SPELLER_0:\nMAX_QUERY_WORDS:4\nSPELLER:t.ts\n"
             "FIRST_WORDS_TRIGGER:f.fso\nMAX_WORDS_TRIGGER:2\nMULTI_SPELLER:m.ms\nTOKENIZER:k.tkz\n"
             "CASE_SEMANTIC:s.txt\nDEFAULT_CONTEXT:c.cfg\nUnknown\n");
    sink.add("1MULTI_SPELLER:m.ms\nTOKENIZER:k.tkz\n");
    sink.add("2LANGUAGES:en,fr\nBLOCKING_CHAR: @\nAPPLY_SPECIAL_DICTIONARIES:0\nMIN_WORD_LENGTH_SPELLING:3\n");
    sink.add("2LANGUAGES: en,xx,\n");
}
