// yas_builder: a word list through the block dictionary builder into an automaton and its
// direct-access form.
#include "zedaziz/speller/yas_builder.h"

#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"

namespace {

// One present state with a non-zero type is enough to count as a word. Null slots are passed over,
// so an automaton with no states, or only with null and type 0 ones, gives false.
bool holds_words(const at_l13 *a)
{
    for (uint32_t s = 0; s < a->nb_states; s++)
        if (a->state[s] != nullptr && a->state[s]->type != 0)
            return true;
    return false;
}

// The word list's automaton, or null when it cannot be read or built.
at_l13 *read_word_list(const char *path)
{
    dicnum_builder *builder = init_dicnum_builder();
    if (builder == nullptr)
        return nullptr;
    set_sep_dicnum_builder(builder, ',');
    set_block_size_dicnum_builder(builder, YAS_BUILDER_BLOCK_LINES);
    set_fixed_type_dicnum_builder(builder, YAS_BUILDER_LINE_FORMAT);
    set_save_ram_dicnum_builder(builder, 0);
    // The automaton is built only when the builder accepts the file; either way the builder goes
    // on the next line and the automaton outlives it.
    at_l13 *a = set_file_dicnum_builder(builder, path) != 0 ? dicnum_aut_new(builder) : nullptr;
    rm_dicnum_builder(builder, builder->owner);
    return a;
}

}  // namespace

yas_builder *init_yas_builder()
{
    // The zeroed record starts with no_direct_form at 0 and both automata null, the state that the
    // release and the first build count on.
    auto *b = static_cast<yas_builder *>(qv_alloc0(sizeof(yas_builder)));
    if (b == nullptr)
        return nullptr;
    b->word_list = init_d_string(YAS_BUILDER_PATH_ROOM);
    if (b->word_list == nullptr) {
        qv_free(b);
        return nullptr;
    }
    return b;
}

void rm_yas_builder(yas_builder *b)
{
    if (b == nullptr)
        return;
    rm_fsobject(b->words);
    rm_fsobject(b->direct_words);
    free_d_string(b->word_list);
    qv_free(b);
}

int set_simple_word_check_yas_builder(yas_builder *b, const char *path)
{
    if (b == nullptr || path == nullptr)
        return 0;
    return strcpy_d_string(b->word_list, path) != 0 ? 1 : 0;
}

speller *build_speller_yas_builder(yas_builder *b)
{
    if (b == nullptr)
        return nullptr;
    at_l13 *a = read_word_list(get_buff_d_string(b->word_list));
    if (a == nullptr)
        return nullptr;
    if (!holds_words(a)) {
        rm_at_l13(a, a->owner);
        return nullptr;
    }
    fso *direct = nullptr;
    if (b->no_direct_form == 0) {
        at_dir_13 *compiled = at_l13_to_at_dir_13(a, nullptr, 1);
        direct = compiled != nullptr ? at_dir_13_to_fsobject(compiled) : nullptr;
        // Two failures meet here. When compiled is null there was nothing to wrap; when only the
        // wrapping failed, compiled still belongs to this function and is released beside the
        // automaton.
        if (direct == nullptr) {
            if (compiled != nullptr)
                rm_at_dir_13(compiled, compiled->owner);
            rm_at_l13(a, a->owner);
            return nullptr;
        }
    }
    fso *words = at_l13_to_fsobject(a);   // takes its use of the automaton
    if (words == nullptr) {
        rm_fsobject(direct);
        rm_at_l13(a, a->owner);
        return nullptr;
    }
    // The old pair goes only after both new objects exist, so every earlier return keeps the
    // previous build. With no_direct_form set, direct is null and also replaces an older direct
    // form.
    rm_fsobject(b->words);
    rm_fsobject(b->direct_words);
    b->words = words;
    b->direct_words = direct;
    return nullptr;
}
