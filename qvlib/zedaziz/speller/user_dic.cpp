// user_dic: one user dictionary: a two-band tree automaton (letter, phonetic letter) that
// words are added to one by one, its word list and its stored form. The set of dictionaries
// a speller owns is in user_dic_set.cpp.
#include "zedaziz/speller/user_dic.h"

#include <cstring>

#include "qvfs/algo/fso_copy.h"
#include "qvfs/algo/fso_paths.h"
#include "qvfs/algo/fso_traversal.h"
#include "qvfs/algo/gene_map.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_context.h"
#include "zedaziz/speller/speller_core.h"
#include "zedaziz/speller/speller_word_state.h"
#include "zedaziz/speller/speller_image.h"

#define USER_DIC_RAISE(...) \
    pup_throw_exception_format(QV_ERR_ERROR, "zedaziz/speller/user_dic", __LINE__, __func__, __VA_ARGS__)

namespace {

constexpr uint32_t USER_DIC_NAME_ROOM = 100;
constexpr uint32_t USER_DIC_FIRST_STATES = 100;
constexpr uint32_t USER_DIC_PATH_ROOM = 1000;
constexpr char SILENT_CODE = '-';   // the phonetic code of a letter without sound

const char not_two_bands[] = "The automaton of a user dictionary must be editable with two bands (letter, phonetic letter).";
const char no_phonetic_map[] = "The speller has no core with a phonetic map: words cannot be added to a user dictionary.";

user_dic *new_user_dic_record(fso *automaton)
{
    auto *dic = static_cast<user_dic *>(qv_alloc0(sizeof(user_dic)));
    if (dic == nullptr)
        return nullptr;
    dic->name = init_d_string(USER_DIC_NAME_ROOM);
    if (dic->name == nullptr) {
        qv_free(dic);
        return nullptr;
    }
    dic->automaton = automaton;
    take_shared_use(automaton->count);
    return dic;
}

// The speller engine's cursor serves the dictionary automaton it was made on; another
// automaton gets a cursor of its own, the old one given back through the automaton that made it.
void *cursor_for_automaton(speller_engine *engine, fso *automaton)
{
    if (engine->automaton == automaton && engine->cursor != nullptr)
        return engine->cursor;
    if (engine->automaton != nullptr) {
        if (engine->cursor != nullptr)
            engine->automaton->slots.freeTransX(engine->automaton, engine->cursor);
        engine->cursor = nullptr;
        rm_fsobject(engine->automaton);
        engine->automaton = nullptr;
    }
    void *cursor = automaton->slots.getTransX(automaton);
    if (cursor == nullptr)
        return nullptr;
    take_shared_use(automaton->count);
    engine->automaton = automaton;
    engine->cursor = cursor;
    return cursor;
}

// The word's (letter, code) pairs into the word engine's integer table, ended by the list
// mark. 1, or 0 when the code or the table could not be made.
int pairs_of_word(speller_word_engine *we, const char *word, const speller_core *core)
{
    if (apply_to_string_gene_map_fso(we->code, word, core->gene_map, 1, we->transducer_scratch) == 0)
        return 0;
    const auto *letters = reinterpret_cast<const unsigned char *>(word);
    const size_t n = strlen(word);
    const char *code = get_buff_d_string(we->code);
    const uint64_t code_length = last_c_d_string(we->code);
    if (dl_tab_adapt_size(we->integers, static_cast<uint32_t>(2 * n + 1)) == 0)
        return 0;
    int32_t *path = get_pointer_dl_tab(we->integers);
    for (size_t i = 0; i < n; i++) {
        path[2 * i] = letters[i];
        // One code byte per letter; a map that gave fewer leaves the rest silent.
        path[2 * i + 1] = static_cast<unsigned char>(i < code_length ? code[i] : SILENT_CODE);
    }
    path[2 * n] = static_cast<int32_t>(QV_END_OF_LIST);
    return 1;
}

// The speller's own word engine, borrowed for one word; null after the error.
speller_word_engine *borrow_word_engine(speller *sp)
{
    if (sp->word_engine == nullptr) {
        USER_DIC_RAISE("%s", USER_DIC_NO_WORD_ENGINE);
        return nullptr;
    }
    return get_speller_word_engine(sp);
}

// Band-0 letters of every accepted path, one word a line. 1, or 0 on a write error.
int write_words_user_dic(FILE *stream, fso *automaton)
{
    npath *path = init_npath_fso(automaton, USER_DIC_PATH_ROOM);
    d_string *word = init_d_string(USER_DIC_NAME_ROOM);
    int ok = path != nullptr && word != nullptr;
    for (uint32_t found = ok ? first_npath_fso(path, automaton, 0) : QV_NONE; ok && found != QV_NONE;
         found = next_npath_fso(path, automaton)) {
        clear_d_string(word);
        for (uint32_t i = 0; ok && i < path->length; i++)
            ok = d_string_add_char(word, static_cast<int>(letter_npath_fso(path, automaton, i, 0))) != 0;
        ok = ok && fprintf(stream, "%s\n", get_buff_d_string(word)) >= 0;
    }
    free_d_string(word);
    rm_npath_fso(path);
    return ok ? 1 : 0;
}

}   // namespace

// ---------------------------------------------------------------- life cycle

user_dic *init_user_dic()
{
    tr_l143 *tr = init_tr_l143(USER_DIC_FIRST_STATES);
    if (tr == nullptr)
        return nullptr;
    fso *automaton = tr_l143_to_fsobject(tr);
    if (automaton == nullptr) {
        free_tr_l143(tr);
        return nullptr;
    }
    user_dic *dic = new_user_dic_record(automaton);
    if (dic == nullptr)
        rm_fsobject(automaton);
    return dic;
}

user_dic *create_empty_user_dic() { return init_user_dic(); }

user_dic *init_user_dic_with_fso(fso *automaton)
{
    if (QV_FAILED(automaton != nullptr))
        return nullptr;
    user_dic *dic = new_user_dic_record(automaton);
    if (dic != nullptr)
        dic->stored = 1;
    return dic;
}

void free_user_dic(user_dic *dic)
{
    if (dic == nullptr)
        return;
    // Owner -1: rebuilt over an image, its text lies there; relocation's release knows the rest.
    if (dic->owner == -1) {
        rm_offset_user_dic(dic);
        return;
    }
    free_d_string(dic->name);
    rm_fsobject(dic->automaton);
    qv_free(dic);
}

void rm_user_dic(user_dic *dic, int32_t owner)
{
    if (dic == nullptr)
        return;
    if (drop_shared_use(dic->count, dic->owner == owner))
        free_user_dic(dic);
}

int assert_struct_user_dic(const user_dic *dic)
{
    if (dic == nullptr)
        return 1;
    assert_struct_d_string(dic->name);
    if (dic->automaton != nullptr)
        assert_struct_fsobject(dic->automaton);
    return 1;
}

// ---------------------------------------------------------------- adding words

namespace {

// 1 when the word may go into dic through sp; 0 after the error otherwise.
int can_add_word(const user_dic *dic, const char *word, const speller *sp)
{
    if (QV_FAILED(dic != nullptr && word != nullptr && sp != nullptr))
        return 0;
    if (sp->core == nullptr || sp->core->gene_map == nullptr) {
        USER_DIC_RAISE("%s", no_phonetic_map);
        return 0;
    }
    if (sp->engine == nullptr) {
        USER_DIC_RAISE("%s", USER_DIC_NO_WORD_ENGINE);
        return 0;
    }
    // Paths hold two letters a position: an automaton of other bands (a stored one of
    // another kind) would read them out of step, past the path's end.
    fso *own = dic->automaton;
    if (own->slots.spaceDim == nullptr || own->slots.spaceDim(own) != 2 || own->slots.getTransX == nullptr) {
        USER_DIC_RAISE("%s", not_two_bands);
        return 0;
    }
    return 1;
}

uint32_t add_checked_word(user_dic *dic, char *word, speller *sp, speller_word_engine *we)
{
    map_word_speller(word, sp->input_map);
    int ok = pairs_of_word(we, word, sp->core);
    if (ok != 0) {
        const auto *path = reinterpret_cast<const uint32_t *>(get_pointer_dl_tab(we->integers));
        uint32_t letters[2];   // one per band: the automata changed here have two
        void *cursor = cursor_for_automaton(sp->engine, dic->automaton);
        ok = cursor != nullptr;
        if (ok) {
            add_path_tree_fso_buff(dic->automaton, 0, path, FSO_FINAL, cursor, letters);
            dic->nb_words++;
        }
        // The union of two or more active dictionaries is an automaton of its own: the word
        // goes there too, walked with a cursor made on that automaton.
        fso *united = sp->user_dics != nullptr ? sp->user_dics->union_fso : nullptr;
        if (ok && dic->active != 0 && united != nullptr && united != dic->automaton &&
            united->slots.spaceDim(united) == 2) {
            fso_trans_iterator union_cursor(united);
            if (union_cursor.ok())
                add_path_tree_fso_buff(united, 0, path, FSO_FINAL, union_cursor.get(), letters);
        }
    }
    map_word_speller(word, sp->output_map);
    return ok != 0 ? dic->nb_words : 0;
}

}   // namespace

uint32_t add_word_user_dic(user_dic *dic, char *word, speller *sp)
{
    if (can_add_word(dic, word, sp) == 0)
        return 0;
    speller_word_engine *we = borrow_word_engine(sp);
    if (we == nullptr)
        return 0;
    const uint32_t count = add_checked_word(dic, word, sp, we);
    release_speller_word_engine(sp);
    return count;
}

uint32_t add_word_user_dic_with_engine(user_dic *dic, char *word, speller *sp, speller_word_engine *engine)
{
    if (can_add_word(dic, word, sp) == 0 || QV_FAILED(engine != nullptr))
        return 0;
    return add_checked_word(dic, word, sp, engine);
}

user_dic *load_user_dic(FILE *stream, speller *sp)
{
    if (QV_FAILED(stream != nullptr && sp != nullptr))
        return nullptr;
    // Refused once, before a dictionary is made, rather than once a word.
    if (sp->word_engine == nullptr) {
        USER_DIC_RAISE("%s", USER_DIC_NO_WORD_ENGINE);
        return nullptr;
    }
    user_dic *dic = init_user_dic();
    if (dic == nullptr)
        return nullptr;
    line_reader lines(stream);
    while (lines.next())
        if (lines.size() != 0)
            add_word_user_dic(dic, lines.text(), sp);
    return dic;
}

// ---------------------------------------------------------------- word lists and files

int save_word_list_user_dic(FILE *stream, const user_dic *dic)
{
    if (QV_FAILED(stream != nullptr && dic != nullptr))
        return 0;
    if (dic->nb_words == 0)
        return 1;
    return write_words_user_dic(stream, dic->automaton);
}

// Stored form (little-endian):
//   int32   43949283     the dictionary's type
//   the automaton's stream form (its int32 tag, then its body)
int write_user_dic(FILE *stream, const user_dic *dic)
{
    if (QV_FAILED(stream != nullptr && dic != nullptr && dic->automaton != nullptr))
        return 0;
    if (qv_write_int32_t(stream, USER_DIC_TYPE) == 0)
        return 0;
    return write_fso_stream(stream, dic->automaton);
}

user_dic *read_user_dic(FILE *stream)
{
    if (QV_FAILED(stream != nullptr))
        return nullptr;
    int32_t type = 0;
    if (qv_try_read_int32_t(stream, &type) == 0) {
        USER_DIC_RAISE("Truncated user dictionary: no type word.");
        return nullptr;
    }
    fso *automaton = read_fsobject(stream);
    if (automaton == nullptr)
        return nullptr;
    user_dic *dic = init_user_dic_with_fso(automaton);
    if (dic == nullptr)
        rm_fsobject(automaton);
    return dic;
}
