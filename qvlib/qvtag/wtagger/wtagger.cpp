// wtagger: the record's life cycle, its stream form by version and the settings' tagger.
#include "qvtag/wtagger/wtagger.h"

#include <cstdio>

#include "qvfs/algo/fso_union.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvmemd/mem.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/wdic/wdic.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/lingp_info.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtag/botup_gram_word/botup_gram_word.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

// Builds, counts, stores and reloads the word tagger, a counted record over a dictionary, a tag
// automaton and an optional grammar. Building first brings the parts onto one alphabet, because
// tag and word letters must mean the same in each, and takes its uses last. The stream functions
// write the parts one after another behind a type and a version, and reading accepts older
// layouts. The path functions add a file header in front of that record, and the settings function
// also reports why a tagger could not be opened.
static const char truncated_text[] = "Truncated wtagger stream.";

namespace {

// The alphabet the lexicon, the model and the grammar share: the dictionary's labels.
alph_o *lexicon_alph(const wtagger *t)
{
    return t != nullptr && t->dictionary != nullptr && t->dictionary->mrph_dic != nullptr ? t->dictionary->mrph_dic->alph
                                                                                          : nullptr;
}

// Null when the automaton has no getAlph slot as well as when there is no automaton; build_wtagger
// then keeps the dictionary's own alphabet.
alph_o *band0_alph(fso *f)
{
    return f != nullptr && f->slots.getAlph != nullptr ? f->slots.getAlph(f, 0) : nullptr;
}

// Serves the last release of a tagger and also a failed read_wtagger, where model or grammar may
// still be null.
void release_parts(wdic *dictionary, fso *model, botup_gram_word *grammar)
{
    rm_wdic(dictionary, 0);
    rm_fsobject(model);
    rm_botup_gram_word(grammar, 0);
}

// A record over the parts; a use of each is taken by the caller's rule. Null without memory.
wtagger *new_wtagger(wdic *dictionary, fso *model, botup_gram_word *grammar)
{
    // count and owner are not set here, so a new record starts with what qv_alloc0 leaves in them.
    auto *t = static_cast<wtagger *>(qv_alloc0(sizeof(wtagger)));
    if (t == nullptr)
        return nullptr;
    t->dictionary = dictionary;
    t->model = model;
    t->grammar = grammar;
    return t;
}

}  // namespace

wtagger *build_wtagger(wdic *dictionary, fso *model, botup_gram_word *grammar)
{
    if (QV_FAILED(dictionary != nullptr && dictionary->mrph_dic != nullptr) || QV_FAILED(model != nullptr))
        return nullptr;
    alph_o *alph = dictionary->mrph_dic->alph;
    if (grammar != nullptr) {
        // The grammar's alphabet wins over the dictionary's: the dictionary is relabelled onto it
        // first, and only then is the model fitted to the result. In the other order the model
        // would be matched to letters the dictionary is about to give up.
        alph_o *pattern = band0_alph(grammar->main);
        if (pattern != nullptr) {
            if (unify_alph_wdic(dictionary, pattern, 0) == 0)
                return nullptr;
            alph = pattern;
        }
    }
    if (unify_alph_o_for_fso(model, alph, 0) == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s", "The tag model's letters cannot agree with the dictionary's");
        return nullptr;
    }
    wtagger *t = new_wtagger(dictionary, model, grammar);
    if (t == nullptr)
        return nullptr;
    // Uses are taken only after the last step that can fail, so a null return has raised no count
    // here. A part with a nonzero owner is not counted.
    if (dictionary->owner == 0)
        dictionary->count++;
    if (model->owner == 0)
        model->count++;
    if (grammar != nullptr && grammar->owner == 0)
        grammar->count++;
    return t;
}

void rm_wtagger(wtagger *t, int32_t owner)
{
    // While other uses remain, only the record's count changes and the parts stay untouched.
    if (!release_use_record(t, owner))
        return;
    release_parts(t->dictionary, t->model, t->grammar);
    qv_free(t);
}

tokenizer_o *get_tokenizer_o_wtagger(const wtagger *t)
{
    return t != nullptr && t->dictionary != nullptr ? t->dictionary->tokenizer : nullptr;
}

void set_point_wtagger(wtagger *t)
{
    if (alph_o *a = lexicon_alph(t))
        set_point_alph_o(a);
}

// Acts on the alphabet itself, not on a copy in the tagger, so other holders of the same alphabet
// see the letters go too. Call set_point_wtagger before adding the letters that are to be dropped.
void reset_wtagger(wtagger *t)
{
    if (alph_o *a = lexicon_alph(t))
        reset_alph_o(a);
}

// ---------------------------------------------------------------- streams

int write_wtagger(FILE *file, const wtagger *t)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(t != nullptr && t->dictionary != nullptr && t->model != nullptr))
        return 0;
    // read_wtagger takes these fields back in exactly this order; a change of layout needs a new
    // version number and a branch there.
    if (qv_write_int32_t(file, WTAGGER_TYPE) == 0 || qv_write_int32_t(file, WTAGGER_VERSION) == 0)
        return 0;
    if (write_wdic(file, t->dictionary) == 0 || write_fsobject(t->model, file) == 0)
        return 0;
    // The marker is written even without a grammar, so the reader need not guess from the end of
    // the stream whether one follows.
    if (t->grammar == nullptr)
        return qv_write_int32_t(file, WTAGGER_ABSENT);
    return qv_write_int32_t(file, WTAGGER_GRAMMAR_TAG) != 0 && write_botup_gram_word(file, t->grammar) != 0 ? 1 : 0;
}

namespace {

// A tokenizer record of the older layouts: read through and dropped.
bool skip_tokenizer(FILE *file)
{
    tokenizer_o *tk = read_tokenizer_o(file);
    if (tk == nullptr)
        return false;
    rm_tokenizer_o(tk, 0);
    return true;
}

}  // namespace

wtagger *read_wtagger(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t type = 0, version = 0;
    if (qv_try_read_int32_t(file, &type) == 0 || qv_try_read_int32_t(file, &version) == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s", truncated_text);
        return nullptr;
    }
    // Another type's bytes are not a tagger: reading them on would only build garbage.
    if (type != WTAGGER_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Incorrect file type.");
        return nullptr;
    }
    // With WTAGGER_VERSION at 3, versions 1, 2 and 3 pass; a later layout is refused before any
    // part is read.
    if (version < 1 || version > WTAGGER_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Unknown version.");
        return nullptr;
    }
    wdic *dictionary = read_wdic(file);
    if (dictionary == nullptr)
        return nullptr;
    fso *model = read_fsobject(file);
    botup_gram_word *grammar = nullptr;
    // From here on a failure only clears ok, so that the single exit below can release whatever
    // has been read. The dictionary's own failure could return at once because nothing was held
    // yet.
    bool ok = model != nullptr;
    // Version 1 takes only this branch, version 2 takes this one and the next, and version 3 only
    // the next.
    if (ok && version <= 2)
        ok = skip_tokenizer(file);
    if (ok && version >= 2) {
        int32_t marker = 0;
        if (qv_try_read_int32_t(file, &marker) == 0) {
            QV_RAISE(QV_ERR_ERROR, "%s", truncated_text);
            ok = false;
        } else if (marker == WTAGGER_GRAMMAR_TAG) {
            grammar = read_botup_gram_word(file);
            ok = grammar != nullptr;
        } else if (marker != WTAGGER_ABSENT) {
            QV_RAISE(QV_ERR_ERROR, "Unknown wtagger grammar marker (%d).", marker);
            ok = false;
        }
    }
    // The model's letters are the lexicon's from here on.
    if (ok && dictionary->mrph_dic != nullptr && unify_alph_o_for_fso(model, dictionary->mrph_dic->alph, 0) == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s", "The tag model's letters cannot agree with the dictionary's");
        ok = false;
    }
    wtagger *t = ok ? new_wtagger(dictionary, model, grammar) : nullptr;
    if (t == nullptr) {
        release_parts(dictionary, model, grammar);
        return nullptr;
    }
    // Freshly read parts have no other holder, so each use is taken without the owner test of
    // build_wtagger.
    dictionary->count++;
    model->count++;
    if (grammar != nullptr)
        grammar->count++;
    return t;
}

int save_wtagger(const char *path, const wtagger *t)
{
    if (QV_FAILED(path != nullptr) || QV_FAILED(t != nullptr))
        return 0;
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "I can't open %s for writing.\n", path);
        return 0;
    }
    // The type is written twice, in the file header and again at the start of the record, since
    // read_wtagger checks the record on its own.
    bool ok = write_file_type(file, 1, WTAGGER_TYPE) != 0 && write_wtagger(file, t) != 0;
    // Buffered bytes may reach the disk only at closing, so a failed close counts as a failed
    // save.
    if (p_fclose(file) != 0)
        ok = false;
    if (!ok)
        remove(path);
    return ok ? 1 : 0;
}

wtagger *load_wtagger(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    // The header's type is tested before the record is touched. A missing file or another type
    // gives null without a message raised here; get_specified_wtagger_lingp_info is the variant
    // that reports both.
    wtagger *t = read_file_type(file, nullptr) == WTAGGER_TYPE ? read_wtagger(file) : nullptr;
    p_fclose(file);
    return t;
}

wtagger *get_specified_wtagger_lingp_info(const lingp_info *settings)
{
    // Null settings and settings without a tagger path end in the same error.
    const char *path = settings != nullptr ? get_wtagger_lingp_info(settings) : nullptr;
    if (path == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s", "No wtagger specified.");
        return nullptr;
    }
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "I can't open the wtagger %s.", path);
        return nullptr;
    }
    wtagger *t = nullptr;
    // The file is closed below on both outcomes, so neither branch returns early.
    if (read_file_type(file, nullptr) != WTAGGER_TYPE)
        QV_RAISE(QV_ERR_ERROR, "Unknown wtagger file type in %s.", path);
    else
        t = read_wtagger(file);
    p_fclose(file);
    return t;
}
