// Fuzz targets of the multi-language speller: its stored form (seeded by the writer over a
// multi speller of two languages, a keyed position and a secondary speller, and by a
// version-1 form) and its configuration file, read in a folder that holds a thread-speller
// file, a word list, a language identifier and a tokenizer file, so that the lines of a
// seed load. What a reader accepts is written again, asked for spellers and spells a sentence.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/p_engine.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/language_id/language_id.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_token.h"
#include "qvltk/tests/language_id_words.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/tables_2d.h"
#include "qvstd/temp_files.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/zade_kinds.h"
#include "zedaziz/cspeller/cspeller.h"
#include "zedaziz/speller/speller_multi.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/speller/speller_tokenizer.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

// Both targets call this for each input, so registering the same kinds repeatedly has to stay
// harmless. It comes before components(), whose constructor already builds and saves objects of
// these libraries.
void start()
{
    qv_fuzz::quiet_errors();
    register_zade_kinds();
    register_qvfs_kinds();
    register_qvtkzo_kinds();
    register_qvltk_kinds();
    register_qvcl_kinds();
    register_zedaziz_kinds();
}

// The components a configuration names, made once in a private folder for the process.
class Components {
  public:
    // Only the folder is essential. A component that cannot be built is left out and the rest are
    // still made, so a configuration naming it meets a missing file.
    Components()
    {
        d_string *name = init_d_string(64);
        const char *made = qv_tempdir(name);
        // The path is copied before name is freed, since the returned pointer may lie inside that
        // buffer.
        dir_ = made != nullptr ? made : "";
        free_d_string(name);
        if (dir_.empty())
            return;
        // Has to come first, as the speller below is built from this file. It also stays in the
        // folder for configurations to name and for the seeds to build from.
        write_text("words.txt", "dark\nhorse\ncat\nthe\n");
        thread_speller *ts = whitespace_speller(at("words.txt"));
        if (ts != nullptr) {
            FILE *f = fopen(at("en.ts").c_str(), "wb");
            if (f != nullptr) {
                // Here the 1 precedes the type, while the version-1 multi speller form in the
                // seeds writes its type first. Swapping the two would change the file's header.
                qv_write_int32_t(f, 1);
                qv_write_int32_t(f, THREAD_SPELLER_TYPE);
                write_thread_speller(f, ts);
                p_fclose(f);
            }
            rm_thread_speller(ts, ts->owner);
        }
        language_id *lid = identifier();
        if (lid != nullptr) {
            save_language_id(at("lid.bin").c_str(), lid);
            rm_language_id(lid, lid->owner);
        }
        tokenizer_o *tk = letters();
        if (tk != nullptr) {
            save_tokenizer_o(at("tk.tkzo").c_str(), tk);
            rm_tokenizer_o(tk, tk->owner);
        }
    }
    // Runs when the process ends normally, because the one instance is a static. A run that aborts
    // leaves the folder behind.
    ~Components()
    {
        if (!dir_.empty())
            qv_remove_tempdir(dir_.c_str());
    }
    // A copy would remove the folder in its destructor while the other object still used it.
    Components(const Components &) = delete;
    Components &operator=(const Components &) = delete;

    std::string at(const char *file) const { return dir_ + "/" + file; }
    bool ok() const { return !dir_.empty(); }

    // Replaces the file's former content, so multi.cfg holds just the current input. A file that
    // cannot be opened is passed over silently.
    void write_text(const char *file, const std::string &text) const
    {
        FILE *f = fopen(at(file).c_str(), "wb");
        if (f == nullptr)
            return;
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }

    static thread_speller *whitespace_speller(const std::string &words)
    {
        cspeller *c = build_cspeller_from_word_list(words.c_str(), nullptr, 0, 1);
        return c != nullptr ? init_thread_speller(nullptr, c) : nullptr;
    }
    // Ids 2 and 3 are the same ones the seeds give their two positions, so an identified language
    // can match a position.
    static language_id *identifier()
    {
        return lid_words::build_identifier({{2, {"the", "cat", "dark"}}, {3, {"le", "chat", "noir"}}});
    }
    // Covers unaccented ASCII letters only. Gives null when the character set cannot be made.
    static tokenizer_o *letters()
    {
        charset_tkize *cs = init_from_regset_charset_tkize("[a-zA-Z]");
        return cs != nullptr ? charset_tkize_to_tokenizer_o(cs) : nullptr;
    }

  private:
    // Empty means that the folder could not be made; ok() and the destructor both go by this.
    std::string dir_;
};

// Made on the first call, which has to follow start().
const Components &components()
{
    static const Components made;
    return made;
}

// Writes the multi speller again, looks spellers up and spells a sentence with it.
void use_multi_speller(multi_speller *ms)
{
    (void)bytes_written([&](FILE *f) { return write_multi_speller(f, ms) == 1; });
    // The seeds know languages 2 and 3, while 0 and 5 belong to no position of theirs, so lookups
    // that find nothing are tried as well. The results are not released here.
    for (uint32_t lang : {0u, 2u, 3u, 5u})
        for (int primary_only : {0, 1})
            (void)get_speller_multi_speller(ms, lang, primary_only);
    // The tokenizer still belongs to the multi speller and is not removed here. Leaving at this
    // point, before the allocations, means there is nothing to free.
    tokenizer_o *tk = get_tokenizer_multi_speller(ms);
    if (tk == nullptr)
        return;
    sent_info *si = init_sent_info();
    p_engine *pool = init_p_engine();
    thread_speller_engine *engine = init_thread_speller_engine(nullptr);
    dl_tab *tables[5] = {init_dl_tab(10), init_dl_tab(10), init_dl_tab(10), init_dl_tab(10), init_dl_tab(10)};
    d_string *text = init_d_string(100);
    df2_tab *costs = init_df2_tab(10);
    // A writable array, unlike a literal. "the" is in words.txt, "darkhorse" runs the listed dark
    // and horse together, and "le" and "chat" appear only among the identifier's words for
    // language 3.
    char sentence[] = "the darkhorse le chat";
    if (si != nullptr && pool != nullptr && engine != nullptr && text != nullptr && costs != nullptr &&
        tables[0] != nullptr && tables[1] != nullptr && tables[2] != nullptr && tables[3] != nullptr &&
        tables[4] != nullptr) {
        tokenize_to_sent_info(si, sentence, tk);
        // The end marker closes the list; without it a reader would have no sign of where to stop.
        const int32_t list[] = {3, 2, 0, MULTI_SPELLER_LIST_END};
        (void)isin_lang_filter_multi_speller(si, list, ms);
        // The same output tables, text and costs serve all three modes and are not emptied here in
        // between.
        for (int mode : {MULTI_SPELLER_MODE_IDENTIFY, MULTI_SPELLER_MODE_FIRST, MULTI_SPELLER_MODE_POSITION})
            (void)spell_and_correct_all_multi_speller(tables[0], tables[1], tables[2], tables[3], tables[4], text,
                                                      costs, si, sentence, ms, 0, mode, list, 2, 0, 0, pool,
                                                      engine, nullptr);
    }
    for (dl_tab *t : tables)
        free_dl_tab(t);
    free_d_string(text);
    free_df2_tab(costs);
    // The guard is needed because si->owner is read for the call. The tokenizer is passed too, so
    // this has to happen before the caller removes the multi speller.
    if (si != nullptr)
        rm_sent_info(si, tk, si->owner);
    rm_p_engine(pool, 0);
    rm_thread_speller_engine(engine, engine != nullptr ? engine->owner : 0);
}

}  // namespace

QV_FUZZ_TARGET(multi_speller)
{
    start();
    MemFile in(data, size);
    if (multi_speller *ms = read_multi_speller(in.get())) {
        use_multi_speller(ms);
        rm_multi_speller(ms, ms->owner);
    }
    return 0;
}

QV_FUZZ_SEEDS(multi_speller)
{
    start();
    const Components &parts = components();
    if (!parts.ok())
        return;
    thread_speller *en = Components::whitespace_speller(parts.at("words.txt"));
    thread_speller *fr = Components::whitespace_speller(parts.at("words.txt"));
    thread_speller *keyed = Components::whitespace_speller(parts.at("words.txt"));
    language_id *lid = Components::identifier();
    tokenizer_o *tk = Components::letters();
    // The arrays run in parallel: position 0 is language 2 with only a primary speller, position 1
    // is language 3 with only a secondary one.
    thread_speller *primary[] = {en, nullptr};
    thread_speller *secondary[] = {nullptr, fr};
    const uint32_t ids[] = {2, 3};
    multi_speller *ms = build_multi_speller(2, lid, primary, secondary, ids, tk);
    if (ms == nullptr)
        return;
    sink.add(bytes_written([&](FILE *f) { return write_multi_speller(f, ms) == 1; }));
    // The first seed was written before this key was added, so the stored form is seeded both
    // without and with a keyed speller.
    if (keyed != nullptr && add_key_speller_multi_speller(ms, "de", keyed) == 1)
        sink.add(bytes_written([&](FILE *f) { return write_multi_speller(f, ms) == 1; }));
    // Version 1 without positions: the identifier, an empty map and the tokenizer.
    std::string v1 = bytes_written([](FILE *f) {
        // Three integers: the type, version 1 and a count of zero positions.
        return qv_write_int32_t(f, MULTI_SPELLER_TYPE) == 1 && qv_write_int32_t(f, 1) == 1 &&
               qv_write_int32_t(f, 0) == 1;
    });
    // The parts are joined in reading order, so the order of these appends is the layout itself.
    // The zero after the identifier stands for the empty map.
    v1 += bytes_written([&](FILE *f) { return write_language_id(f, ms->lid) == 1; });
    v1 += bytes_written([](FILE *f) { return qv_write_int32_t(f, 0) == 1; });
    v1 += bytes_written([&](FILE *f) { return write_tokenizer_o(ms->tokenizer, f) == 1; });
    sink.add(v1);
    // Comes last because the version-1 form takes its identifier and tokenizer from this object.
    rm_multi_speller(ms, 0);
}

QV_FUZZ_TARGET(multi_speller_config)
{
    start();
    const Components &parts = components();
    if (!parts.ok())
        return 0;
    const std::string text = qv_fuzz::text_of(data, size);
    // Device files never end: a line naming one is the operator's to avoid, not the loader's.
    for (const char *endless : {"/dev", "/proc", "/sys"})
        if (text.find(endless) != std::string::npos)
            return 0;
    // The configuration lies beside en.ts, lid.bin and the others, which the seeds name without a
    // folder.
    parts.write_text("multi.cfg", text);
    if (multi_speller *ms = load_config_file_multi_speller(parts.at("multi.cfg").c_str())) {
        use_multi_speller(ms);
        rm_multi_speller(ms, ms->owner);
    }
    return 0;
}

QV_FUZZ_SEEDS(multi_speller_config)
{
    // The first text names only files that the folder holds. The others bring an empty field
    // between commas, a line without a colon, files that are absent, and a path with a colon of
    // its own. As plain text they need neither start() nor the folder.
    for (const char *text : {
             "# two languages\nLANGUAGEID:lid.bin\nTOKENIZER:tk.tkzo\nen:en.ts\nfr:en.ts,EXCLUDED_WORDS=words.txt\n",
             "en:en.ts,,USER_DICTIONARY=words.txt,DATA2=en.ts\nno colon\n",
             "klingon:en.ts\nen:missing.ts\nfr:/nowhere/fr.ts\n",
             "C:\\cfg\\x:en.ts,COLOUR=blue\n",
         })
        sink.add(text);
}
