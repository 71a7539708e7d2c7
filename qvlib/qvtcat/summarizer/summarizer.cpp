// summarizer: the summariser record's life cycle and its build from resource files.
#include "qvtcat/summarizer/summarizer.h"

#include <cstdio>

#include "qvcjk/u_tokenizer_file.h"
#include "qvcl/chmap.h"
#include "qvcl/classifier.h"
#include "qvcl/clmatcher.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_file.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_file.h"
#include "qvtcat/summarizer/summarizer_file.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_data_io.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/u_tokenizer.h"

namespace {

// The owner tag of a component, wherever its record keeps it.
template <typename T> int32_t owner_tag(const T *part)
{
    // The test is made at compile time and the branch not taken is discarded, so a record type
    // needs just one of the two layouts. A chmap, for instance, keeps its count under top.
    if constexpr (requires { part->top.owner; })
        return part->top.owner;
    else
        return part->owner;
}

// Gives back the summariser's use of a component with the component's own owner tag, so
// a summariser tagged for a thread never leaves its parts behind.
template <typename T, typename Release> void release_part(T *&part, Release release)
{
    // The release functions compare the tag they are given with the object's own, as rm_summarizer
    // does here. Passing the summariser's tag instead could turn the release into a no-op.
    if (part != nullptr)
        release(part, owner_tag(part));
    // The slot is a reference, so it is emptied in the record itself and a second release of the
    // same slot does nothing.
    part = nullptr;
}

// Absent parts are skipped, so this also serves a summariser whose build stopped halfway. A
// component field added to the record needs its own line here, or its use is never given back.
void release_components(summarizer *s)
{
    release_part(s->tokenizer, rm_tokenizer_o);
    release_part(s->concept_matcher, rm_clmatcher);
    release_part(s->special_matcher, rm_clmatcher);
    release_part(s->concept_extractor, rm_concepts);
    release_part(s->word_tagger, rm_wtagger);
    release_part(s->pos_tagger, rm_htagger);
    release_part(s->abbreviations, rm_classifier);
    release_part(s->u_tokenizer, rm_u_tokenizer_o);
    release_part(s->character_map, rm_chmap);
    release_part(s->first_mention, rm_classifier);
    release_part(s->name_matcher, rm_clmatcher);
    release_part(s->name_patterns, rm_tx_data);
}

// The tagger file: its header says which tagger it holds. False when the file cannot be
// opened (the build then fails); an unknown type leaves both taggers absent.
bool load_tagger(summarizer *s, const char *path)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Can't open file %s for reading.\n", path);
        return false;
    }
    // The header is consumed from the same stream that the chosen reader then continues on, so the
    // type has to be read first and exactly once.
    const int32_t type = read_file_type(file, nullptr);
    if (type == SUMMARIZER_WTAGGER_TAG) {
        // A reader that fails leaves the slot null and the function still returns true: only a
        // file that cannot be opened stops the build.
        if ((s->word_tagger = read_wtagger(file)) != nullptr)
            s->word_tagger->count++;
    } else if (type == SUMMARIZER_HTAGGER_TAG) {
        if ((s->pos_tagger = read_htagger(file)) != nullptr)
            s->pos_tagger->count++;
    } else {
        QV_RAISE(QV_ERR_ERROR, "Unknown file type in %s.\n", path);
    }
    p_fclose(file);
    return true;
}

// A null path and a failed load both give null, which the caller stores as an absent component. A
// loaded dictionary comes back with the summariser's use already taken.
classifier *load_optional_classifier(const char *path)
{
    classifier *cl = path != nullptr ? load_classifier(path) : nullptr;
    if (cl != nullptr)
        inc_refcount_classifier(cl);
    return cl;
}

clmatcher *load_optional_clmatcher(const char *path)
{
    clmatcher *cm = path != nullptr ? load_clmatcher(path) : nullptr;
    inc_refcount_clmatcher(cm);
    return cm;
}

summarizer *build_with(bool with_concepts, const char *tokenizer_path, const char *concepts_path,
                       const char *special_path, const char *tagger_path, const char *abbreviations_path,
                       const char *u_tokenizer_path, const char *chmap_path, const char *first_mention_path)
{
    // These two paths are the mandatory ones; the other paths are each tested for null before they
    // are loaded.
    if (QV_FAILED(tokenizer_path != nullptr && concepts_path != nullptr))
        return nullptr;
    // Loaded before the record exists, so a failure here has nothing to undo.
    tokenizer_o *tokenizer = universal_load_tokenizer_o(tokenizer_path);
    if (tokenizer == nullptr)
        return nullptr;
    summarizer *s = init_summarizer();
    if (s == nullptr) {
        // No summariser holds the tokenizer yet, so rm_summarizer could not reach it and it is
        // released directly.
        rm_tokenizer_o(tokenizer, tokenizer->owner);
        return nullptr;
    }
    s->tokenizer = tokenizer;
    // From here the summariser owns one use, and every later failure is undone by rm_summarizer
    // alone.
    tokenizer->count++;
    // Every summary weighs sentences by concepts: without a source the object is unusable
    // and could not be stored, so the build fails rather than hand it out.
    if (with_concepts) {
        // The extractor's loader hands it out with one use taken (files before its
        // version 3 with none): that use is the summariser's.
        if ((s->concept_extractor = load_concepts(concepts_path)) != nullptr && s->concept_extractor->ref_count == 0)
            use_concepts(s->concept_extractor);
    } else {
        s->concept_matcher = load_optional_clmatcher(concepts_path);
    }
    // Just one of the two slots was tried above, so this asks whether that load succeeded. The
    // tagger file is not even opened when it did not.
    bool ok = s->concept_extractor != nullptr || s->concept_matcher != nullptr;
    if (ok && tagger_path != nullptr)
        ok = load_tagger(s, tagger_path);
    if (!ok) {
        // The count is still 0, so this frees the record at once together with whatever parts were
        // loaded.
        rm_summarizer(s, s->owner);
        return nullptr;
    }
    // Nothing from here on can fail the build: a part that does not load just leaves its slot
    // null.
    s->abbreviations = load_optional_classifier(abbreviations_path);
    if (u_tokenizer_path != nullptr && (s->u_tokenizer = load_u_tokenizer_o(u_tokenizer_path)) != nullptr)
        s->u_tokenizer->count++;
    if (chmap_path != nullptr && (s->character_map = load_chmap(chmap_path)) != nullptr)
        s->character_map->top.count++;
    s->first_mention = load_optional_classifier(first_mention_path);
    s->special_matcher = load_optional_clmatcher(special_path);
    return s;
}

}  // namespace

summarizer *init_summarizer()
{
    // Zero-filled memory is what makes every component pointer null and the count and owner tag 0.
    return static_cast<summarizer *>(qv_alloc0(sizeof(summarizer)));
}

void rm_summarizer(summarizer *s, int32_t owner)
{
    if (s == nullptr || s->owner != owner)
        return;
    // Counts 0 and 1 both fall through to the release, so a summariser nobody took a use of is
    // freed by a single call. With a count of 3, two calls lower it to 2 and then 1, and the third
    // frees it.
    if (s->count > 1) {
        s->count--;
        return;
    }
    release_components(s);
    qv_free(s);
}

summarizer *build_summarizer(const char *tokenizer_path, const char *concepts_path, const char *special_path,
                             const char *tagger_path, const char *abbreviations_path, const char *u_tokenizer_path,
                             const char *chmap_path, const char *first_mention_path)
{
    return build_with(false, tokenizer_path, concepts_path, special_path, tagger_path, abbreviations_path,
                      u_tokenizer_path, chmap_path, first_mention_path);
}

summarizer *build_summarizer_with_concepts(const char *tokenizer_path, const char *concepts_path,
                                           const char *special_path, const char *tagger_path,
                                           const char *abbreviations_path, const char *u_tokenizer_path,
                                           const char *chmap_path, const char *first_mention_path)
{
    return build_with(true, tokenizer_path, concepts_path, special_path, tagger_path, abbreviations_path,
                      u_tokenizer_path, chmap_path, first_mention_path);
}

// Both files are loaded before s is touched, so the matcher and its patterns change together or
// not at all. It alters a record that is otherwise read-only once built, so it belongs before s is
// shared between threads.
int set_name_matcher_summarizer(summarizer *s, const char *matcher_path, const char *patterns_path)
{
    if (QV_FAILED(s != nullptr && matcher_path != nullptr && patterns_path != nullptr))
        return 0;
    clmatcher *matcher = load_clmatcher(matcher_path);
    if (matcher == nullptr)
        return 0;
    inc_refcount_clmatcher(matcher);
    tx_data *patterns = load_tx_data(patterns_path);
    if (patterns == nullptr) {
        // Gives back the use taken just above; s still holds its earlier pair.
        rm_clmatcher(matcher, matcher->owner);
        return 0;
    }
    patterns->ref_count++;
    release_part(s->name_matcher, rm_clmatcher);
    release_part(s->name_patterns, rm_tx_data);
    // The uses taken after loading pass to s here, so the counts are not raised again.
    s->name_matcher = matcher;
    s->name_patterns = patterns;
    return 1;
}
