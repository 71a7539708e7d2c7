// Concept grammars: the compiler (a multi-letter dictionary over the tag alphabet, pruned
// and made a phrase matcher), the record's life cycle and its file form. The search is in
// hntagger_concept_search.cpp.
#include "qvtag/hntagger/hntagger_concept.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "qvfs/algo/at_l44_wordlist.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/prune.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_dic.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Compiles concept grammars from text, attaches them to a tagger, and writes and reads their
// binary form. Compiling passes through a chain of automata in which each stage is released as
// soon as the next one has been made. Reading adds a check that compiling does not make: every
// stored failure link must lead to a state that can be reached from the start, because the search
// follows those links. A concept record holds one use of its main grammar and one of the optional
// sub-grammar, and its release gives back both.
constexpr uint32_t kLinesPerBlock = 65536;   // lines per block of the dictionary builder

// The search falls back along the failure links from any state it reaches: a stored link
// must name a state the forward automaton reaches from its start, or the walk leaves it.
bool failure_links_stay_inside(const fpat *g)
{
    // A null matcher has no links to break the rule, so it passes.
    if (g == nullptr)
        return true;
    fso *f = g->forward;
    if (f == nullptr || g->fail == nullptr || f->slots.getTransX == nullptr || f->slots.firstTransX == nullptr ||
        f->slots.nextTransX == nullptr || f->slots.arrStateX == nullptr || f->slots.freeTransX == nullptr)
        return true;   // a matcher the search does not walk
    // Numbered kinds keep every target below nb_states (their readers check it); other kinds
    // name states by bases, kept in a set.
    const bool numbered = f->slots.consecutiveStates != nullptr && f->slots.consecutiveStates(f) != 0;
    // At least one entry is kept so that marking start state 0 below is valid even when the
    // automaton reports no states.
    std::vector<uint8_t> seen_numbered(numbered ? std::max<uint32_t>(f->nb_states, 1) : 0);
    std::unordered_set<uint32_t> seen_other;
    // A numbered state outside the table counts as not seen, so the same test also rejects
    // out-of-range failure links at the end.
    auto seen = [&](uint32_t s) { return numbered ? s < seen_numbered.size() && seen_numbered[s] != 0 : seen_other.count(s) != 0; };
    std::vector<uint32_t> queue{0};
    if (numbered)
        seen_numbered[0] = 1;
    else
        seen_other.insert(0);
    // An iterator that cannot be set up ends in a refusal, because the links would then be
    // unchecked.
    fso_trans_iterator cursor(f);
    if (!cursor.ok())
        return false;
    // A breadth-first walk from state 0, in which the queue doubles as the list of reached states.
    // It is indexed rather than iterated because push_back may move its storage while the loop
    // runs.
    for (size_t head = 0; head < queue.size(); head++)
        for (void *x = cursor.first(queue[head]); x != nullptr; x = cursor.next()) {
            const uint32_t to = f->slots.arrStateX(f, x);
            if (seen(to))
                continue;
            if (numbered) {
                // An out-of-range target was reported as not seen and so arrives here, where it
                // must be refused before it is used as an index.
                if (to >= seen_numbered.size())
                    return false;
                seen_numbered[to] = 1;
            } else {
                seen_other.insert(to);
            }
            queue.push_back(to);
        }
    // Links are compared only after the walk is complete, since a link may name a state found
    // later than its source. If states 0, 1 and 2 are reached and the link of 2 names 5, the
    // answer is false. States at or beyond fail_count have no stored link and are skipped.
    for (uint32_t s : queue)
        if (s < g->fail_count && !seen(static_cast<uint32_t>(get_at_dl_tab(g->fail, s))))
            return false;
    return true;
}

// A matcher read from a file, or null with the error raised when the search could not
// walk it safely.
fpat *read_grammar(FILE *file)
{
    fpat *g = read_fpat(file);
    // A null from read_fpat falls through and is returned as it is; only a matcher that was read
    // is checked.
    if (g != nullptr && !failure_links_stay_inside(g)) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt concept grammar: %s", "failure link outside the automaton");
        rm_fpat(g, 0);
        return nullptr;
    }
    return g;
}

}  // namespace

hntagger_concept *init_hntagger_concept()
{
    return static_cast<hntagger_concept *>(qv_alloc0(sizeof(hntagger_concept)));
}

void rm_hntagger_concept(hntagger_concept *concepts, int32_t owner)
{
    if (!release_owned_use_record(concepts, owner))
        return;
    // Each grammar carries the one use taken when it was stored, so a single release for each is
    // the counterpart.
    rm_fpat(concepts->grammar, 0);
    rm_fpat(concepts->subgrammar, 0);
    qv_free(concepts);
}

hntagger_concept *build_hntagger_concept_alph(const char *path, alph_o *tags)
{
    if (QV_FAILED(path != nullptr && tags != nullptr))
        return nullptr;
    FILE *in = fopen(path, "rb");
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path);
        return nullptr;
    }
    // The tag alphabet supplies the letters of the automaton, so a compiled grammar belongs with
    // the alphabet it was built from.
    at_l44 *dictionary = dicnc_at_l44(in, kLinesPerBlock, '/', ',', WORDLIST_NUMBERED, tags);
    fclose(in);
    if (dictionary == nullptr)
        return nullptr;
    fso *whole = at_l44_to_fsobject(dictionary);
    if (whole == nullptr) {
        // The dictionary is freed directly only when the conversion failed. After a success the
        // automaton object holds it, and releasing that object is enough.
        free_at_l44(dictionary);
        return nullptr;
    }
    fso *pruned = prune_fso(whole, 0);
    // The unpruned automaton is released before the result is tested, so it goes on both the
    // success and the failure path.
    rm_fsobject(whole);
    if (pruned == nullptr)
        return nullptr;
    fpat *grammar = build_fpat(pruned);
    rm_fsobject(pruned);
    // The record is made only when there is a grammar, so one null test covers both failures, and
    // the grammar is released if only the record is missing.
    hntagger_concept *concepts = grammar != nullptr ? init_hntagger_concept() : nullptr;
    if (concepts == nullptr) {
        rm_fpat(grammar, 0);
        return nullptr;
    }
    grammar->top.count++;
    concepts->grammar = grammar;
    return concepts;
}

hntagger_concept *build_hntagger_concept(const char *path, hntagger *tagger)
{
    if (QV_FAILED(tagger != nullptr && tagger->dictionary != nullptr && tagger->dictionary->tag_alphabet != nullptr))
        return nullptr;
    return build_hntagger_concept_alph(path, tagger->dictionary->tag_alphabet);
}

hntagger_concept *add_concept_hntagger(hntagger *tagger, const char *path)
{
    // The new grammar is built before the old one is touched, so a failed build leaves the tagger
    // with the concepts it had. This call also refuses a null tagger, which makes the later uses
    // of the pointer valid.
    hntagger_concept *concepts = build_hntagger_concept(path, tagger);
    if (concepts == nullptr)
        return nullptr;
    rm_hntagger_concept(tagger->concepts, tagger->owner);
    // The record takes the tagger's owner tag because rm_hntagger releases it under that tag. The
    // tagger holds the only use, so the returned pointer is borrowed and the caller must not
    // release it.
    concepts->owner = tagger->owner;
    concepts->count++;
    tagger->concepts = concepts;
    return concepts;
}

int32_t version_for_date_hntagger_concept(int32_t date)
{
    // A date of 0 means no date was set and selects the newest form. A date before the sub-grammar
    // date gives version 1; that date itself and later ones give the last version.
    return date != 0 && date < HNTAGGER_CONCEPT_SUBGRAMMAR_DATE ? 1 : HNTAGGER_CONCEPT_LAST_VERSION;
}

int write_hntagger_concept(FILE *file, const hntagger_concept *concepts)
{
    if (QV_FAILED(file != nullptr && concepts != nullptr && concepts->grammar != nullptr))
        return 0;
    const int32_t version = version_for_date_hntagger_concept(get_qv_write_time_stamp());
    // The chain stops at the first write that fails, and bytes already written stay in the file,
    // so an answer of 0 means the output is incomplete.
    bool ok = qv_write_int32_t(file, HNTAGGER_CONCEPT_TYPE) == 1 && qv_write_int32_t(file, version) == 1 &&
              write_fpat(file, concepts->grammar) == 1;
    // Version 1 ends after the main grammar and has no place for a sub-grammar. Later versions
    // always write a mark, so the reader can tell an absent sub-grammar from a truncated file.
    if (ok && version >= 2) {
        if (concepts->subgrammar != nullptr)
            ok = qv_write_int32_t(file, HNTAGGER_CONCEPT_SUBGRAMMAR_MARK) == 1 &&
                 write_fpat(file, concepts->subgrammar) == 1;
        else
            ok = qv_write_int32_t(file, static_cast<int32_t>(QV_NONE)) == 1;
    }
    return ok ? 1 : 0;
}

int failure_links_inside_hntagger_concept(const fpat *grammar)
{
    return failure_links_stay_inside(grammar) ? 1 : 0;
}

hntagger_concept *read_hntagger_concept(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t type = 0, version = 0;
    // A file too short to hold the type gives the same error as a wrong type.
    if (qv_try_read_int32_t(file, &type) == 0 || type != HNTAGGER_CONCEPT_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type.");
        return nullptr;
    }
    if (qv_try_read_int32_t(file, &version) == 0 || version < 1 || version > HNTAGGER_CONCEPT_LAST_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version");
        return nullptr;
    }
    hntagger_concept *concepts = init_hntagger_concept();
    if (concepts == nullptr)
        return nullptr;
    concepts->grammar = read_grammar(file);
    if (concepts->grammar == nullptr) {
        rm_hntagger_concept(concepts, 0);
        return nullptr;
    }
    // The use is taken before the sub-grammar is read, so that the failing exits below release the
    // main grammar along with the record.
    concepts->grammar->top.count++;
    if (version >= 2) {
        int32_t mark = 0;
        if (qv_try_read_int32_t(file, &mark) == 0) {
            QV_RAISE(QV_ERR_ERROR, "Corrupt concept grammar: %s", "truncated");
            rm_hntagger_concept(concepts, 0);
            return nullptr;
        }
        // Exactly two marks are accepted: one announces a sub-grammar, which gets the same failure
        // link check as the main one, and QV_NONE leaves the field null. Another value means the
        // stream is out of step, and the whole record is given up.
        if (mark == HNTAGGER_CONCEPT_SUBGRAMMAR_MARK) {
            concepts->subgrammar = read_grammar(file);
            if (concepts->subgrammar == nullptr) {
                rm_hntagger_concept(concepts, 0);
                return nullptr;
            }
            concepts->subgrammar->top.count++;
        } else if (static_cast<uint32_t>(mark) != QV_NONE) {
            QV_RAISE(QV_ERR_ERROR, "Corrupt concept grammar: %s", "sub-grammar mark");
            rm_hntagger_concept(concepts, 0);
            return nullptr;
        }
    }
    return concepts;
}
