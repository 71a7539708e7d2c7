// The hierarchical Unicode tagger's records: builders, the syntax file, access, release and
// engines.
#include "qvcjk/u_htagger/u_htagger.h"

#include <cstring>
#include <string>

#include "qvcjk/dtagger/ar_tagger.h"
#include "qvcjk/dtagger/arabic_tagger.h"
#include "qvcjk/dtagger/def_tagger.h"
#include "qvcjk/dtagger/korean_tagger.h"
#include "qvcjk/dtagger/tagger_o.h"
#include "qvcjk/dtagger/thai_tagger.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvcl/chmap.h"
#include "qvltk/fpat.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_syntax.h"
#include "qvtag/htagger/htagger_tag.h"
#include "qvuni/u_tokenizer.h"
#include "zade/alph_o.h"
#include "zade/hash_string.h"

namespace {

// Builds, queries and frees the tagger record and the scratch engine used by tagging calls. A
// record starts zeroed, which makes it a mode-0 tagger with no parts; the builders then fill the
// parts in one by one and leave null those not given or not loaded. Look-ups of the tokenizer and
// of tag symbols answer from the pattern tagger when there is one, and otherwise from the
// dictionary tagger or the syntax fields. The dictionary tagger's kind code tells which concrete
// struct stands behind its pointer. The three syntax pointers and syntax_size describe one table
// and change together.
constexpr uint32_t kAlphabetRoom = 1000;
constexpr uint32_t kBufferRoom = 100;
constexpr uint32_t kLexiconSize = 14057;

// Hands out the addresses of the three fields, not their values, so the shared syntax routines can
// replace the pointers inside the record.
syntax_class_fields syntax_fields_of(u_htagger *t)
{
    return {&t->syntax_alph, &t->class_start, &t->class_members};
}

// syntax_size is not among the fields the shared helper receives, so it is reset here; otherwise
// it would still announce a syntax that is gone.
void clear_syntax(u_htagger *t)
{
    clear_syntax_classes(syntax_fields_of(t));
    t->syntax_size = 0;
}

}   // namespace

u_htagger *init_u_htagger()
{
    // The zeroed memory matters: rm_u_htagger tests each part for null, so a record can be
    // released at any stage of being filled.
    return static_cast<u_htagger *>(qv_alloc0(sizeof(u_htagger)));
}

int32_t mode_of_kind_u_htagger(int32_t kind)
{
    // Several kinds may share a mode: kinds 1 and 5 both give 1, kinds 2 and 4 both give 2.
    // read_u_htagger compares this answer with the mode stored in the file, so changing a pair
    // here makes existing files fail to load.
    switch (kind) {
    case DTAGGER_ARABIC:
    case DTAGGER_AR:
        return U_HTAGGER_MODE_ARABIC;
    case DTAGGER_KOREAN:
    case DTAGGER_KR:
        return U_HTAGGER_MODE_KOREAN;
    case DTAGGER_THAI:
        return U_HTAGGER_MODE_THAI;
    case DTAGGER_FA:
        return U_HTAGGER_MODE_PERSIAN;
    default:
        return -1;
    }
}

u_htagger *build_u_htagger(const char *tokenizer_path, const char *dictionary_path, const char *classifier_path,
                           const char *automaton_path, const char *rules_path, const char *syntax_path,
                           const char *utokenizer_path, const char *chmap_path, const char *np_path)
{
    u_htagger *t = init_u_htagger();
    if (t == nullptr)
        return nullptr;
    t->mode = U_HTAGGER_MODE_HTAGGER;
    // The pattern tagger takes its rules before its automaton.
    t->htagger = build_htagger(tokenizer_path, dictionary_path, classifier_path, rules_path, automaton_path,
                               syntax_path);
    // No load result is tested here, so the caller has to look at the parts. A record lacking the
    // htagger, the segmenter or the map is still returned, but write_mode0 refuses it.
    t->utkzo = utokenizer_path != nullptr ? load_u_tokenizer_o(utokenizer_path) : nullptr;
    t->chmap = chmap_path != nullptr ? load_chmap(chmap_path) : nullptr;
    t->np_patterns = np_path != nullptr ? load_fpat(np_path) : nullptr;
    return t;
}

u_htagger *build_from_tagger_o_u_htagger(const char *tagger_path, const char *chmap_path, const char *syntax_path)
{
    u_htagger *t = init_u_htagger();
    if (t == nullptr)
        return nullptr;
    t->tagger = tagger_path != nullptr ? load_tagger_o(tagger_path) : nullptr;
    if (chmap_path != nullptr)
        t->chmap = load_chmap(chmap_path);
    if (syntax_path != nullptr)
        set_syntax_uhtagger(t, syntax_path);
    // Only a mode of 0 or more is stored, so -1 never reaches the field. A tagger of kind 4, for
    // example, sets mode 2.
    const int32_t mode = mode_of_kind_u_htagger(get_type_tagger_o(t->tagger));
    if (mode < 0)
        QV_RAISE(QV_ERR_ERROR, "unknown tagger_o type\n");
    else
        t->mode = mode;
    return t;
}

int set_syntax_uhtagger(u_htagger *t, const char *path)
{
    if (QV_FAILED(t != nullptr && path != nullptr))
        return 0;
    uint32_t last = QV_NONE;
    if (read_syntax_classes(syntax_fields_of(t), path, kAlphabetRoom, &last) == 0) {
        // A file that could not be opened leaves the syntax held, and its size with it.
        if (t->syntax_alph == nullptr)
            t->syntax_size = 0;
        return 0;
    }
    // If last is 41 the size becomes 42. If it is still QV_NONE the size is 0, which
    // write_dictionary_mode stores as no syntax.
    t->syntax_size = last != QV_NONE ? static_cast<int32_t>(last + 1) : 0;
    return 1;
}

int get_pps_syntax_uhtagger(dl_tab *out, const char *name, const u_htagger *t)
{
    if (out == nullptr || t == nullptr)
        return 0;
    // With an htagger present, the syntax fields of this record are not consulted at all.
    if (t->htagger != nullptr)
        return get_pps_syntax_htagger(out, name, t->htagger);
    return syntax_class_members(out, name, t->syntax_alph, t->class_start, t->class_members,
                                static_cast<int32_t>(U_HTAGGER_END_OF_SYMBOLS));
}

// ---------------------------------------------------------------- access
chmap *get_chmap_u_htagger(const u_htagger *t)
{
    return t != nullptr ? t->chmap : nullptr;
}

u_tokenizer_o *get_utkzo_u_htagger(const u_htagger *t)
{
    return t != nullptr ? t->utkzo : nullptr;
}

tagger_o *get_tagger_o_u_htagger(const u_htagger *t)
{
    return t != nullptr ? t->tagger : nullptr;
}

tokenizer_o *get_tkzo_u_htagger(const u_htagger *t)
{
    if (t == nullptr)
        return nullptr;
    // An htagger without a tokenizer does not end the search; the dictionary tagger is tried next.
    if (t->htagger != nullptr && t->htagger->tokenizer != nullptr)
        return t->htagger->tokenizer;
    if (t->tagger == nullptr)
        return nullptr;
    // Every member record has its word tokenizer right after the dictionary.
    switch (t->tagger->kind) {
    // Each kind is a different struct behind the same tagger_o pointer, so the cast is valid only
    // under its own case. A new kind needs its own case with its own type; until then it yields
    // null.
    case DTAGGER_ARABIC:
        return reinterpret_cast<const arabic_tagger *>(t->tagger)->tokenizer;
    case DTAGGER_KOREAN:
        return reinterpret_cast<const korean_tagger *>(t->tagger)->tokenizer;
    case DTAGGER_THAI:
        return reinterpret_cast<const thai_tagger *>(t->tagger)->tokenizer;
    case DTAGGER_KR:
        return reinterpret_cast<const kr_tagger *>(t->tagger)->tokenizer;
    case DTAGGER_AR:
        return reinterpret_cast<const ar_tagger *>(t->tagger)->tokenizer;
    case DTAGGER_FA:
        return reinterpret_cast<const fa_tagger *>(t->tagger)->tokenizer;
    default:
        return nullptr;
    }
}

mdic_o *get_mdic_o_u_htagger(const u_htagger *t)
{
    // Thai and Persian records hold a dictionary tagger too, yet get null here because the test is
    // on the mode.
    if (t == nullptr || (t->mode != U_HTAGGER_MODE_ARABIC && t->mode != U_HTAGGER_MODE_KOREAN))
        return nullptr;
    return get_mdic_o_tagger_o(t->tagger);
}

mdic *get_mdic_u_htagger(const u_htagger *t)
{
    if (t == nullptr || (t->mode != U_HTAGGER_MODE_ARABIC && t->mode != U_HTAGGER_MODE_KOREAN))
        return nullptr;
    return get_mdic_tagger_o(t->tagger);
}

void set_consolidate_u_htagger(u_htagger *t, int32_t flag)
{
    // The flag exists only in the kr record, so the kind is tested before the cast. Kind 2 runs in
    // the same mode but is left alone.
    if (t != nullptr && t->tagger != nullptr && t->tagger->kind == DTAGGER_KR)
        reinterpret_cast<kr_tagger *>(t->tagger)->consolidate = flag;
}

// ---------------------------------------------------------------- release
void rm_u_htagger(u_htagger *t, int32_t owner)
{
    if (t == nullptr)
        return;
    // A record fresh from a builder has count 0 and goes at the first call. One with count 2 takes
    // two calls: the first lowers it to 1, the second frees it.
    if (t->use_count >= 2) {
        if (t->owner == owner)
            t->use_count--;
        return;
    }
    // Each part is released under the owner recorded in the part, because the caller's value need
    // not match anything once the count is below 2.
    if (t->tagger != nullptr)
        rm_tagger_o(t->tagger, t->tagger->owner == owner ? owner : t->tagger->owner);
    if (t->htagger != nullptr)
        rm_htagger(t->htagger, t->htagger->owner);
    if (t->utkzo != nullptr)
        rm_u_tokenizer_o(t->utkzo, t->utkzo->owner);
    if (t->chmap != nullptr)
        rm_chmap(t->chmap, t->chmap->top.owner);
    clear_syntax(t);
    if (t->np_patterns != nullptr)
        rm_fpat(t->np_patterns, t->np_patterns->top.owner);
    qv_free(t);
}

// ---------------------------------------------------------------- engines
u_htagger_engine *init_u_htagger_engine()
{
    auto *e = static_cast<u_htagger_engine *>(qv_alloc0(sizeof(u_htagger_engine)));
    if (e == nullptr)
        return nullptr;
    e->text = init_d_ustring(kBufferRoom);
    e->word = init_d_ustring(kBufferRoom);
    e->tagging_text = init_d_string(kBufferRoom);
    e->word_utf8 = init_d_string(kBufferRoom);
    e->info = init_d_string(kBufferRoom);
    e->work = init_d_string(kBufferRoom);
    e->char_to_byte = init_dl_tab(kBufferRoom);
    e->word_map = init_dl_tab(kBufferRoom);
    e->byte_to_char = init_dl_tab(kBufferRoom);
    e->tag_line = init_d_string(kBufferRoom);
    e->tag_line_words = init_dl_tab(kBufferRoom);
    e->occurrences = init_dl_tab(kBufferRoom);
    e->infos = init_dl_tab(kBufferRoom);
    e->inside = init_dl_tab(kBufferRoom);
    e->hengine = init_htagger_engine();
    e->lexicon = init_hash_string(kLexiconSize, 1);
    // The engine takes one use of its lexicon, which rm_u_htagger_engine puts back before
    // releasing it.
    if (e->lexicon != nullptr)
        e->lexicon->count++;
    // All allocations are tried first and tested once. The zeroed engine has owner 0 and use count
    // 0, so the release call with owner 0 passes its owner test and goes on to free whatever was
    // made.
    if (e->text == nullptr || e->word == nullptr || e->tagging_text == nullptr || e->word_utf8 == nullptr ||
        e->info == nullptr || e->work == nullptr || e->char_to_byte == nullptr || e->word_map == nullptr ||
        e->byte_to_char == nullptr || e->tag_line == nullptr || e->tag_line_words == nullptr ||
        e->occurrences == nullptr || e->infos == nullptr || e->inside == nullptr || e->hengine == nullptr || e->lexicon == nullptr) {
        rm_u_htagger_engine(e, 0);
        return nullptr;
    }
    return e;
}

void rm_u_htagger_engine(u_htagger_engine *e, int32_t owner)
{
    // Unlike rm_u_htagger, the owner test also guards the final free: a call with another owner
    // leaves the engine alive even at count 0.
    if (e == nullptr || e->owner != owner)
        return;
    if (e->use_count >= 2) {
        e->use_count--;
        return;
    }
    free_d_ustring(e->text);
    free_d_ustring(e->word);
    free_d_string(e->tagging_text);
    free_d_string(e->word_utf8);
    free_d_string(e->info);
    free_d_string(e->work);
    free_dl_tab(e->char_to_byte);
    free_dl_tab(e->word_map);
    free_dl_tab(e->byte_to_char);
    free_d_string(e->tag_line);
    free_dl_tab(e->tag_line_words);
    free_dl_tab(e->occurrences);
    free_dl_tab(e->infos);
    free_dl_tab(e->inside);
    if (e->hengine != nullptr)
        rm_htagger_engine(e->hengine, e->hengine->owner);
    if (e->lexicon != nullptr) {
        // The count is set to 0 rather than lowered, so the table goes into its release with no
        // use left on it.
        e->lexicon->count = 0;
        rm_hash_string(e->lexicon, e->lexicon->owner);
    }
    qv_free(e);
}
