// li_file: writer and reader of the compiled rule set, block by block.
//
// Record layout (int32 little-endian): 2093840, version, then the blocks of the version.
// "tag + X" is int32 tag then X; "or none" puts 100000000 in place of an absent X; "count
// or none" writes 100000000 for an empty block and nothing after it.
//   A mapped concept ids        tag 37937 + static hash_long, or none
//   B second-pass levels        count or none; per entry tag 2039839 + trigger set, or none
//   C extension classifiers     count or none; the classifiers, untagged
//   D extension extractors      count or none; the concept extractors, untagged
//   E every-level trigger set   tag 2039839 + trigger set, or none
//   F rule texts                count or none; static d_strings
//   G full-path chains          entries or none; chain length; starts; chain; static hash_long
//   H predicate names           count or none; byte length; offsets; bytes
//   I concept ids               count or none; ids
//   J field classifiers         count or none; field ids; the classifiers
//   K field names               count or none; offsets; byte length; bytes; default and ignore entries
//   L expanded concepts         tag 37937 + static hash_long, or none
//   M secondary classifier      tag 1 + classifier, or none (any other value reads as present)
//   N-old                       main classifier, alphabet (both untagged and required)
//   N-new                       tag 9283749 + classifier, or none; tag 8533 + alphabet, or none
//   O tokenizer                 tag 8872393 + tokenizer, or none
//   P concept extractor         tag 3254093 + concepts, or none
//   Q own sentence tokenizer    int32 flag
//   R tagger                    tag 98237483 + tagger, or none
//   S levels                    count; per level tag 2039839 + trigger set, or none
//   T late trigger set          tag 2039839 + trigger set, or none
//   U programs                  count; when nonzero names, name index, programs
//   V enabled concepts          count; when nonzero a hash_long
//   W exported token types      count; when nonzero two dl_tabs (labels, codes)
//   X synonym matcher           tag 3402938 + matcher (14: with its tokenizer; 15: without), or none
#include "qvkowa/li/li_file.h"

#include <cstring>
#include <string_view>

#include "qvcl/clmatcher.h"
#include "qvkowa/li/li.h"
#include "qvkowa/li/li_trigset.h"
#include "qvkowa/li_classifier/li_classifier.h"
#include "qvkowa/pli/pli_prog.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/common_options.h"
#include "qvstd/date_versions.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/static_d_strings.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_file.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_file.h"
#include "qvtcat/light_concepts/light_concepts.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/hash_long.h"
#include "zade/static_hash_long.h"
#include "zade/static_hash_string.h"
#include "zade/static_hash_string_io.h"

namespace {

constexpr const char *kModule = "VXQV.qvkowa.li.li";
constexpr const char *kWhat = "compiled rule set";

// QV_NONE as the signed word that goes into the file, so that reader and writer compare with the
// same value.
constexpr int32_t kNone = static_cast<int32_t>(QV_NONE);
// These tags are part of the format: the writer puts them and mark() compares them, so a changed
// value makes existing files unreadable. kHashTag serves both the mapped concept ids and the
// expanded concepts, which are told apart by their place alone.
constexpr int32_t kHashTag = 37937;
constexpr int32_t kTrigsetTag = 2039839;
constexpr int32_t kClassifierTag = 9283749;
constexpr int32_t kAlphabetTag = 8533;
constexpr int32_t kTokenizerTag = 8872393;
constexpr int32_t kConceptsTag = 3254093;
constexpr int32_t kTaggerTag = 98237483;
constexpr int32_t kSynonymsTag = 3402938;
constexpr int32_t kSecondaryTag = 1;

// Newest first, one step for each version from 15 down to 4; version 3 has no step and goes to
// version_for_date as a separate argument. A new layout needs a step here, a first-version
// constant, and matching branches in write_blocks and in the read functions.
constexpr date_version_step kVersionSteps[] = {
    {20120406, 15}, {20120330, 14}, {20120313, 13}, {20120207, 12}, {20111017, 11}, {20110707, 10},
    {20110310, 9},  {20101015, 8},  {20101002, 7},  {20100917, 6},  {20100610, 5},  {20090311, 4},
};
// The oldest version that can be written. Reading goes further back: read_li also takes 1 and 2,
// which read_body and read_tail treat apart.
constexpr int32_t kOldestVersion = 3;

// The first version that stores each block; N-old up to 11, N-new from 12.
constexpr int32_t kFirstA = 15, kFirstB = 13, kFirstC = 12, kFirstD = 12, kFirstE = 11, kFirstF = 10, kFirstG = 9,
                  kFirstH = 8, kFirstI = 8, kFirstJ = 7, kFirstK = 6, kFirstL = 5, kFirstM = 4, kFirstNew = 12,
                  kFirstX = 14;

// ---------------------------------------------------------------- writing

struct writer {
    FILE *file;
    // Sticky: after a failed write the later steps test ok first and write nothing more. That is
    // why write_blocks has few checks of its own and write_version_li looks at the result once, at
    // the end.
    bool ok = true;

    void word(int32_t value) { ok = ok && qv_write_int32_t(file, value) == 1; }
    // Writes an empty block as 100000000, not 0, although reader::count accepts both as empty.
    void count_or_none(uint32_t n) { word(n == 0 ? kNone : static_cast<int32_t>(n)); }
    // A null object is a valid state and costs one word. The write callback must answer 1 for
    // success; any other value clears ok.
    template <class T, class Write> void tagged(int32_t tag, const T *object, Write write)
    {
        if (object == nullptr) {
            word(kNone);
            return;
        }
        word(tag);
        ok = ok && write(object) == 1;
    }
    void trigset(const li_trigset *t)
    {
        tagged(kTrigsetTag, t, [this](const li_trigset *x) { return write_li_trigset(file, x); });
    }
    void classifier(const li_classifier *c) { ok = ok && write_li_classifier(file, c) == 1; }
    // Predicate names and field names hold the same three things in a different order. With
    // offsets_first false the length comes before the offsets, with true it stands between the
    // offsets and the bytes. reader::names takes the same flag, and both calls for a block have to
    // agree on it.
    void names(uint32_t n, const uint32_t *offsets, const char *bytes, uint32_t length, bool offsets_first)
    {
        if (!offsets_first)
            word(static_cast<int32_t>(length));
        for (uint32_t i = 0; i < n; i++)
            word(static_cast<int32_t>(offsets[i]));
        if (offsets_first)
            word(static_cast<int32_t>(length));
        for (uint32_t i = 0; i < length && ok; i++)
            ok = qv_write_int8_t(file, static_cast<unsigned char>(bytes[i])) == 1;
    }
};

// A part an older layout has no place for is refused by name, never silently dropped.
struct optional_part {
    // The part is refused when the requested version is below this one.
    int32_t first_version;
    const char *name;
    // Tells whether the set holds something that would be lost. The tests follow the conditions in
    // write_blocks: rule texts and chains, for example, need both their pointer and a count above
    // 0.
    bool (*held)(const li *);
};
// Extension classifiers and extension extractors are not listed because writable tests them
// itself; a lone extension classifier can still be written in an old layout, as the one classifier
// that layout holds.
constexpr optional_part kOptionalParts[] = {
    {kFirstA, "mapped concept ids", [](const li *s) { return s->mapped_concepts != nullptr; }},
    {kFirstB, "second-pass levels", [](const li *s) { return s->nb_second_levels > 0; }},
    {kFirstE, "every-level trigger set", [](const li *s) { return s->every_level_trigset != nullptr; }},
    {kFirstF, "rule texts", [](const li *s) { return s->rule_texts != nullptr && s->nb_rule_texts > 0; }},
    {kFirstG, "full-path chains", [](const li *s) { return s->chain_index != nullptr && s->nb_chains > 0; }},
    {kFirstH, "predicate names", [](const li *s) { return s->nb_predicates > 0; }},
    {kFirstI, "concept ids", [](const li *s) { return s->nb_concepts > 0; }},
    {kFirstJ, "field classifiers", [](const li *s) { return s->nb_field_classifiers > 0; }},
    {kFirstK, "field names", [](const li *s) { return s->nb_field_names > 0; }},
    {kFirstL, "expanded concepts", [](const li *s) { return s->expanded_concepts != nullptr; }},
    {kFirstM, "secondary classifier", [](const li *s) { return s->secondary_classifier != nullptr; }},
    {kFirstX, "synonym matcher", [](const li *s) { return s->synonyms != nullptr; }},
};

// Runs before the first byte is written, so a refusal leaves the stream as it was. For versions
// below 12 the tests amount to this: no extension extractors, exactly one classifier, main or
// extension, and an alphabet.
bool writable(const li *set, int32_t version)
{
    if (version < kFirstD && set->nb_extension_extractors > 0) {
        QV_RAISE_AT(kModule, __LINE__, "write_li",
                    "Cannot write version %d: its layout has no place for the %u extension concept extractors.\n",
                    version, set->nb_extension_extractors);
        return false;
    }
    // Without a main classifier, a single extension classifier can take its place: 1 passes, while
    // 0 or 2 are refused.
    if (version < kFirstNew && set->main_classifier == nullptr && set->nb_extension_classifiers != 1) {
        QV_RAISE_AT(kModule, __LINE__, "write_li",
                    "Cannot write version %d: its layout needs the main classifier, and the set has none and %u "
                    "extension classifiers.\n",
                    version, set->nb_extension_classifiers);
        return false;
    }
    // With a main classifier the only place is taken, so even one extension classifier is too
    // many.
    if (version < kFirstNew && set->main_classifier != nullptr && set->nb_extension_classifiers > 0) {
        QV_RAISE_AT(kModule, __LINE__, "write_li",
                    "Cannot write version %d: its layout holds one classifier, and the set has the main one and %u "
                    "extension classifiers.\n",
                    version, set->nb_extension_classifiers);
        return false;
    }
    if (version < kFirstNew && set->alphabet == nullptr) {
        QV_RAISE_AT(kModule, __LINE__, "write_li", "Cannot write version %d: its layout needs the alphabet.\n", version);
        return false;
    }
    // For version 9 this looks at the parts first stored later: mapped concept ids, second-pass
    // levels, every-level trigger set, rule texts and synonym matcher. The first one held is named
    // in the message and ends the check.
    for (const optional_part &part : kOptionalParts) {
        if (version < part.first_version && part.held(set)) {
            QV_RAISE_AT(kModule, __LINE__, "write_li", "Cannot write version %d: its layout has no place for the %s.\n",
                        version, part.name);
            return false;
        }
    }
    return true;
}

// The order of these steps is the format. The read functions consume the same sequence, and no
// table gives the positions of the blocks, so a block added or moved on one side only puts the
// reader out of step for the rest. At version 9, for example, the full-path chains come first and
// the old untagged classifier and alphabet follow the secondary classifier.
void write_blocks(writer &w, const li *set, int32_t v)
{
    FILE *file = w.file;
    if (v >= kFirstA)
        w.tagged(kHashTag, set->mapped_concepts, [file](const static_hash_long *t) { return write_static_hash_long(file, t); });
    if (v >= kFirstB) {
        w.count_or_none(set->nb_second_levels);
        for (uint32_t i = 0; i < set->nb_second_levels; i++)
            w.trigset(set->second_levels[i]);
    }
    if (v >= kFirstC) {
        w.count_or_none(set->nb_extension_classifiers);
        for (uint32_t i = 0; i < set->nb_extension_classifiers; i++)
            w.classifier(set->extension_classifiers[i]);
    }
    if (v >= kFirstD) {
        w.count_or_none(set->nb_extension_extractors);
        // write_concepts knows nothing of w.ok, so the loop condition tests it and ends at the
        // first failure. The loop over the programs does the same.
        for (uint32_t i = 0; i < set->nb_extension_extractors && w.ok; i++)
            w.ok = write_concepts(file, set->extension_extractors[i]) == 1;
    }
    if (v >= kFirstE)
        w.trigset(set->every_level_trigset);
    if (v >= kFirstF) {
        // A missing table makes the count 0 whatever nb_rule_texts says, so the file does not
        // announce texts that do not follow. The chains below are treated in the same way.
        const uint32_t n = set->rule_texts == nullptr ? 0 : set->nb_rule_texts;
        w.count_or_none(n);
        if (n > 0)
            w.ok = w.ok && write_static_d_strings(file, set->rule_texts) == 1;
    }
    if (v >= kFirstG) {
        const uint32_t n = set->chain_index == nullptr ? 0 : set->nb_chains;
        w.count_or_none(n);
        if (n > 0) {
            // chains_length counts the words of all chains together, while n counts the entries of
            // chain_starts; each start is a position in that one shared array.
            w.word(static_cast<int32_t>(set->chains_length));
            for (uint32_t i = 0; i < n; i++)
                w.word(static_cast<int32_t>(set->chain_starts[i]));
            for (uint32_t i = 0; i < set->chains_length; i++)
                w.word(static_cast<int32_t>(set->chains[i]));
            w.ok = w.ok && write_static_hash_long(file, set->chain_index) == 1;
        }
    }
    if (v >= kFirstH) {
        w.count_or_none(set->nb_predicates);
        if (set->nb_predicates > 0)
            w.names(set->nb_predicates, set->predicate_offsets, set->predicate_names, set->predicate_names_length,
                    false);
    }
    if (v >= kFirstI) {
        w.count_or_none(set->nb_concepts);
        for (uint32_t i = 0; i < set->nb_concepts; i++)
            w.word(static_cast<int32_t>(set->concept_ids[i]));
    }
    if (v >= kFirstJ) {
        w.count_or_none(set->nb_field_classifiers);
        for (uint32_t i = 0; i < set->nb_field_classifiers; i++)
            w.word(static_cast<int32_t>(set->field_classifier_ids[i]));
        // A second loop, not part of the first: the reader takes all ids as one array and then the
        // classifiers, and classifier i belongs to id i.
        for (uint32_t i = 0; i < set->nb_field_classifiers; i++)
            w.classifier(set->field_classifiers[i]);
    }
    if (v >= kFirstK) {
        w.count_or_none(set->nb_field_names);
        if (set->nb_field_names > 0) {
            w.names(set->nb_field_names, set->field_name_offsets, set->field_names, set->field_names_length, true);
            // Both are positions in the field names, or 100000000 for no such entry.
            w.word(static_cast<int32_t>(set->default_fields_index));
            w.word(static_cast<int32_t>(set->ignore_fields_index));
        }
    }
    if (v >= kFirstL)
        w.tagged(kHashTag, set->expanded_concepts, [file](const static_hash_long *t) { return write_static_hash_long(file, t); });
    if (v >= kFirstM)
        w.tagged(kSecondaryTag, set->secondary_classifier, [file](const li_classifier *c) { return write_li_classifier(file, c); });
    // From version 12 on, either object may be missing and is then marked as none; the branch for
    // older layouts has no marker for that and relies on writable having refused such a set. A
    // lone extension classifier written there comes back from read_body as the main classifier.
    if (v >= kFirstNew) {
        w.tagged(kClassifierTag, set->main_classifier, [file](const li_classifier *c) { return write_li_classifier(file, c); });
        w.tagged(kAlphabetTag, set->alphabet, [file](const alph_o *a) { return write_alph_o(file, const_cast<alph_o *>(a)); });
    } else {
        // The old layout holds one classifier: the main one, or the only extension one.
        w.classifier(set->main_classifier != nullptr ? set->main_classifier : set->extension_classifiers[0]);
        w.ok = w.ok && set->alphabet != nullptr && write_alph_o(file, set->alphabet) == 1;
    }
    // From here on the blocks are the same in each version that can be written, except for the
    // synonym matcher at the end.
    w.tagged(kTokenizerTag, set->tokenizer, [file](const tokenizer_o *t) { return write_tokenizer_o(const_cast<tokenizer_o *>(t), file); });
    w.tagged(kConceptsTag, set->extractor, [file](const concepts *c) { return write_concepts(file, c); });
    w.word(static_cast<int32_t>(set->own_sentence_tokenizer));
    w.tagged(kTaggerTag, set->tagger, [file](const hntagger *t) { return write_hntagger(file, t); });
    // A plain count, 0 when empty: the reader takes it with plain_count, to which 100000000 would
    // be a real number of levels. The counts of programs, enabled concepts and token types below
    // have the same form.
    w.word(static_cast<int32_t>(set->nb_levels));
    for (uint32_t i = 0; i < set->nb_levels; i++)
        w.trigset(set->levels[i]);
    w.trigset(set->late_trigset);
    w.word(static_cast<int32_t>(set->nb_programs));
    if (set->nb_programs > 0) {
        w.ok = w.ok && write_static_d_strings(file, set->program_names) == 1 &&
               write_static_hash_string(file, set->program_index) == 1;
        for (uint32_t i = 0; i < set->nb_programs && w.ok; i++)
            w.ok = write_pli_prog(file, set->programs[i]) == 1;
    }
    // The reader expects a table after a nonzero count, so a missing table has to turn the count
    // into 0.
    const uint32_t nb_enabled = set->enabled_concepts == nullptr ? 0 : set->nb_enabled;
    w.word(static_cast<int32_t>(nb_enabled));
    if (nb_enabled > 0)
        w.ok = w.ok && write_hash_long(file, set->enabled_concepts) == 1;
    // Labels and codes go together: if either table is missing, neither is written and the count
    // is 0.
    const uint32_t nb_types = set->token_type_labels == nullptr || set->token_type_codes == nullptr ? 0 : set->nb_token_types;
    w.word(static_cast<int32_t>(nb_types));
    if (nb_types > 0)
        w.ok = w.ok && write_dl_tab(file, set->token_type_labels) == 1 && write_dl_tab(file, set->token_type_codes) == 1;
    if (v >= kFirstX) {
        // Both forms carry the same tag and are read by read_clmatcher; the version tells
        // read_tail whether a tokenizer must be supplied afterwards.
        if (v == 14)
            w.tagged(kSynonymsTag, set->synonyms, [file](const clmatcher *c) { return write_clmatcher(file, c); });
        else
            w.tagged(kSynonymsTag, set->synonyms, [file](const clmatcher *c) { return write_clmatcher_without_tkzo(file, c); });
    }
}

// ---------------------------------------------------------------- reading

struct reader {
    FILE *file;
    // Reads words and bytes from the same stream as the block readers, so both advance one
    // position and their calls must follow the layout strictly.
    qv_file_items items;
    // Filled as the blocks arrive. When a method returns false, what was read so far stays in the
    // set, and read_li releases it.
    li *set;

    // Raises the message and returns false, so a check can end in one return statement. Short
    // reads and failed allocations return false without coming through here.
    bool corrupt(const char *why) const
    {
        QV_RAISE_AT(kModule, __LINE__, "read_li", "Corrupt rule set: %s.\n", why);
        return false;
    }
    bool word(int32_t *value) const { return items.word(value); }
    // A count or none: 0 for none; the bytes it announces (at least per entry) must be left.
    bool count(uint32_t *n, uint64_t bytes_each, const char *what) const
    {
        int32_t value = 0;
        if (!word(&value))
            return false;
        if (value == kNone || value == 0) {
            *n = 0;
            return true;
        }
        if (value < 0)
            return corrupt(what);
        *n = static_cast<uint32_t>(value);
        // The product is computed in 64 bits and does not wrap: 2000000000 entries of 4 bytes ask
        // for 8000000000 bytes. A damaged count is thus refused before an array is allocated for
        // it.
        return items.need(bytes_each * *n);
    }
    // Like count, but with no marker for none: 100000000 is taken as a number here, and at 4 bytes
    // each it needs 400000000 more bytes in the file.
    bool plain_count(uint32_t *n, uint64_t bytes_each, const char *what) const
    {
        int32_t value = 0;
        if (!word(&value))
            return false;
        if (value < 0)
            return corrupt(what);
        *n = static_cast<uint32_t>(value);
        return items.need(bytes_each * *n);
    }
    // tag + object, or none. present tells which; any other value is corruption.
    bool mark(int32_t tag, bool *present, const char *what) const
    {
        int32_t value = 0;
        if (!word(&value))
            return false;
        *present = value != kNone;
        // Neither none nor the expected tag: the stream is damaged or out of step with the layout,
        // and going on would read an object from the wrong place.
        if (*present && value != tag)
            return corrupt(what);
        return true;
    }
    // Allocates one zeroed slot more than asked, so n = 0 still gives a non-null array and null
    // can only mean no memory. n comes from a non-negative 32-bit count, so n + 1 does not wrap.
    // Pointer slots not reached yet stay null if the set is released halfway.
    template <class T> bool array(T **out, uint32_t n) const
    {
        *out = static_cast<T *>(qv_alloc0(sizeof(T) * (n + 1)));
        return *out != nullptr;
    }
    // Takes the values as stored; range checks, where a block has them, are made by the caller
    // after the array is complete.
    bool words(uint32_t *out, uint32_t n) const
    {
        for (uint32_t i = 0; i < n; i++)
            if (!word(reinterpret_cast<int32_t *>(&out[i])))
                return false;
        return true;
    }
    // A trigger set read here has its count raised for the rule set that now holds it. The marker
    // for none is a success and leaves *out untouched, which is null in a fresh array.
    bool trigset(li_trigset **out) const
    {
        bool present = false;
        if (!mark(kTrigsetTag, &present, "a trigger set has an unknown marker"))
            return false;
        if (!present)
            return true;
        if ((*out = read_li_trigset(file, kWhat)) == nullptr)
            return false;
        (*out)->count++;
        return true;
    }
    bool trigsets(li_trigset ***out, uint32_t n) const
    {
        // The array is placed in the set before its entries are read, so if entry 3 fails, entries
        // 0 to 2 can still be reached for release. classifiers() works in the same way.
        if (!array(out, n))
            return false;
        for (uint32_t i = 0; i < n; i++)
            if (!trigset(&(*out)[i]))
                return false;
        return true;
    }
    bool classifiers(li_classifier ***out, uint32_t n) const
    {
        if (!array(out, n))
            return false;
        // These entries have no tag, so none of them can be absent and a null result is an error.
        for (uint32_t i = 0; i < n; i++)
            if (((*out)[i] = read_li_classifier(file)) == nullptr)
                return false;
        return true;
    }
    // A name table: offsets inside the bytes, the bytes ending in NUL.
    bool names(uint32_t n, uint32_t **offsets, char **bytes, uint32_t *length, bool offsets_first) const
    {
        int32_t value = 0;
        if (!offsets_first && (!word(&value) || value < 0))
            return value < 0 ? corrupt("a name table has a negative length") : false;
        if (!array(offsets, n) || !words(*offsets, n))
            return false;
        if (offsets_first && (!word(&value) || value < 0))
            return value < 0 ? corrupt("a name table has a negative length") : false;
        *length = static_cast<uint32_t>(value);
        // The need test comes first, so a length beyond the rest of the file is refused before
        // memory is requested for it.
        if (!items.need(*length) || !array(bytes, *length) || !items.take(*bytes, *length))
            return false;
        // An empty table is refused as well, since the callers come here only with at least one
        // name. A final NUL and offsets below the length make each name end inside the bytes: for
        // ab and cd the length is 6 with offsets 0 and 3, and an offset of 6 would be refused.
        if (*length == 0 || (*bytes)[*length - 1] != '\0')
            return corrupt("a name table does not end its last name");
        for (uint32_t i = 0; i < n; i++)
            if ((*offsets)[i] >= *length)
                return corrupt("a name offset lies past its table");
        return true;
    }
    template <class T, class Read> bool tagged(int32_t tag, T **out, Read read, const char *what) const
    {
        bool present = false;
        if (!mark(tag, &present, what))
            return false;
        // Once the tag was seen, a null object is a failure; after the marker for none, *out is
        // left alone and the call succeeds.
        if (present && (*out = read()) == nullptr)
            return false;
        return true;
    }
};

// Reads the optional blocks that stand before the main classifier, for version 3 and up. A block
// the version lacks leaves its members as init_li made them; at version 3 nothing is read here, as
// the earliest of these blocks starts at 4.
bool read_new_blocks(reader &r, int32_t v)
{
    li *set = r.set;
    FILE *file = r.file;
    if (v >= kFirstA &&
        !r.tagged(kHashTag, &set->mapped_concepts, [file] { return read_static_hash_long(file); },
                  "the mapped concept ids have an unknown marker"))
        return false;
    if (v >= kFirstB) {
        // Four bytes is the least an entry can take, namely its marker.
        if (!r.count(&set->nb_second_levels, 4, "negative second-pass level count") ||
            !r.trigsets(&set->second_levels, set->nb_second_levels))
            return false;
    }
    if (v >= kFirstC) {
        if (!r.count(&set->nb_extension_classifiers, 4, "negative extension classifier count") ||
            !r.classifiers(&set->extension_classifiers, set->nb_extension_classifiers))
            return false;
    }
    if (v >= kFirstD) {
        if (!r.count(&set->nb_extension_extractors, 4, "negative concept extractor count") ||
            !r.array(&set->extension_extractors, set->nb_extension_extractors))
            return false;
        for (uint32_t i = 0; i < set->nb_extension_extractors; i++)
            if ((set->extension_extractors[i] = read_concepts(file)) == nullptr)
                return false;
    }
    if (v >= kFirstE && !r.trigset(&set->every_level_trigset))
        return false;
    if (v >= kFirstF) {
        // Asks for at least one byte per text; the strings themselves follow as a static table
        // that its own reader takes.
        if (!r.count(&set->nb_rule_texts, 1, "negative rule text count"))
            return false;
        if (set->nb_rule_texts > 0 && (set->rule_texts = read_static_d_strings(file)) == nullptr)
            return false;
    }
    if (v >= kFirstG) {
        if (!r.count(&set->nb_chains, 4, "negative full-path entry count"))
            return false;
        if (set->nb_chains > 0) {
            if (!r.plain_count(&set->chains_length, 4, "negative full-path chain length") ||
                !r.array(&set->chain_starts, set->nb_chains) || !r.words(set->chain_starts, set->nb_chains) ||
                !r.array(&set->chains, set->chains_length) || !r.words(set->chains, set->chains_length))
                return false;
            // Also catches a chain length of 0, for which each start is out of range. After this
            // loop chains_length is at least 1, so the subtraction in the next test cannot wrap.
            for (uint32_t i = 0; i < set->nb_chains; i++)
                if (set->chain_starts[i] >= set->chains_length)
                    return r.corrupt("a full-path chain starts past the chain array");
            // The chains end in 100000000, so with an end mark in the last word a walk from any
            // accepted start stops inside the array. Example: 5, 8, 100000000, 3, 100000000 with
            // starts 0 and 3.
            if (set->chains[set->chains_length - 1] != QV_NONE)
                return r.corrupt("the last full-path chain is not ended");
            if ((set->chain_index = read_static_hash_long(file)) == nullptr)
                return false;
        }
    }
    if (v >= kFirstH) {
        if (!r.count(&set->nb_predicates, 4, "negative predicate count"))
            return false;
        if (set->nb_predicates > 0 && !r.names(set->nb_predicates, &set->predicate_offsets, &set->predicate_names,
                                                &set->predicate_names_length, false))
            return false;
    }
    if (v >= kFirstI) {
        // No separate case for an empty block is needed: with a count of 0 the array still gets
        // its one spare slot and words reads nothing.
        if (!r.count(&set->nb_concepts, 4, "negative concept count") || !r.array(&set->concept_ids, set->nb_concepts) ||
            !r.words(set->concept_ids, set->nb_concepts))
            return false;
    }
    if (v >= kFirstJ) {
        if (!r.count(&set->nb_field_classifiers, 4, "negative field classifier count") ||
            !r.array(&set->field_classifier_ids, set->nb_field_classifiers) ||
            !r.words(set->field_classifier_ids, set->nb_field_classifiers) ||
            !r.classifiers(&set->field_classifiers, set->nb_field_classifiers))
            return false;
    }
    if (v >= kFirstK) {
        if (!r.count(&set->nb_field_names, 4, "negative field name count"))
            return false;
        if (set->nb_field_names > 0) {
            int32_t defaults = 0, ignored = 0;
            if (!r.names(set->nb_field_names, &set->field_name_offsets, &set->field_names, &set->field_names_length,
                         true) ||
                !r.word(&defaults) || !r.word(&ignored))
                return false;
            set->default_fields_index = static_cast<uint32_t>(defaults);
            set->ignore_fields_index = static_cast<uint32_t>(ignored);
            // 100000000 is let through as no such entry; anything else must index a name, so 0 to
            // 2 with 3 names. The words were read as signed, and a negative one such as -1 becomes
            // 4294967295 here and is refused.
            for (uint32_t index : {set->default_fields_index, set->ignore_fields_index})
                if (index != QV_NONE && index >= set->nb_field_names)
                    return r.corrupt("a default or ignore entry lies past the field names");
        }
    }
    if (v >= kFirstL &&
        !r.tagged(kHashTag, &set->expanded_concepts, [file] { return read_static_hash_long(file); },
                  "the expanded concepts have an unknown marker"))
        return false;
    if (v >= kFirstM) {
        int32_t value = 0;
        if (!r.word(&value))
            return false;
        // mark() is not used because it would refuse the other values that this block accepts as
        // present.
        if (value != kNone && (set->secondary_classifier = read_li_classifier(file)) == nullptr)
            return false;
    }
    return true;
}

// Reads what follows the alphabet, for all versions. Version 1 returns after its single level and
// version 2 after the programs; the later ones go on to the enabled concepts, the token types and,
// from 14, the synonym matcher.
bool read_tail(reader &r, int32_t v)
{
    li *set = r.set;
    FILE *file = r.file;
    if (!r.tagged(kTokenizerTag, &set->tokenizer, [file] { return universal_read_tokenizer_o(file); },
                  "the tokenizer has an unknown marker"))
        return false;
    // The rule set takes a count on the tokenizer it now holds, as it does below for the tagger
    // and the trigger sets.
    if (set->tokenizer != nullptr)
        add_count_tokenizer_o(set->tokenizer);
    // Versions 1 and 2 go from the tokenizer straight to the tagger; their concepts were already
    // read by read_body as the light extractor.
    if (v >= kOldestVersion) {
        if (!r.tagged(kConceptsTag, &set->extractor, [file] { return read_concepts(file); },
                      "the concept extractor has an unknown marker"))
            return false;
        int32_t flag = 0;
        if (!r.word(&flag))
            return false;
        set->own_sentence_tokenizer = static_cast<uint32_t>(flag);
    }
    if (!r.tagged(kTaggerTag, &set->tagger, [file] { return read_hntagger(file); }, "the tagger has an unknown marker"))
        return false;
    if (set->tagger != nullptr)
        set->tagger->count++;
    if (v == 1) {
        // One level; any value other than the tag is an empty one.
        int32_t value = 0;
        // Version 1 stores no level count, so it is set here, and the array is made first to give
        // the one level its place.
        set->nb_levels = 1;
        if (!r.array(&set->levels, 1) || !r.word(&value))
            return false;
        if (value == kTrigsetTag) {
            if ((set->levels[0] = read_li_trigset(file, kWhat)) == nullptr)
                return false;
            set->levels[0]->count++;
        }
        return true;
    }
    if (!r.plain_count(&set->nb_levels, 4, "negative level count") || !r.array(&set->levels, set->nb_levels))
        return false;
    for (uint32_t i = 0; i < set->nb_levels; i++) {
        // Version 2 also takes any value other than the tag as an empty level. From version 3 on,
        // trigset() accepts only the tag or 100000000 and reports the rest as corruption.
        if (v == 2) {
            int32_t value = 0;
            if (!r.word(&value))
                return false;
            if (value == kTrigsetTag) {
                if ((set->levels[i] = read_li_trigset(file, kWhat)) == nullptr)
                    return false;
                set->levels[i]->count++;
            }
        } else if (!r.trigset(&set->levels[i])) {
            return false;
        }
    }
    if (v >= kOldestVersion && !r.trigset(&set->late_trigset))
        return false;
    if (!r.plain_count(&set->nb_programs, 4, "negative program count"))
        return false;
    if (set->nb_programs > 0) {
        // Once the count is above 0, the names, the index and each program are required; there is
        // no marker for a missing one.
        if ((set->program_names = read_static_d_strings(file)) == nullptr ||
            (set->program_index = read_static_hash_string(file)) == nullptr || !r.array(&set->programs, set->nb_programs))
            return false;
        for (uint32_t i = 0; i < set->nb_programs; i++)
            if ((set->programs[i] = read_pli_prog(file)) == nullptr) {
                // Programs are numbered from 1 in the message: index 0 of 4 is reported as program
                // 1 of 4.
                QV_RAISE_AT(kModule, __LINE__, "read_li", "Corrupt rule set: program %u of %u cannot be read.\n", i + 1,
                            set->nb_programs);
                return false;
            }
    }
    if (v < kOldestVersion)
        return true;
    // With 0 bytes per entry only a negative number is refused. No array is sized from this count
    // here; the hash_long that follows is read by its own function. The token type count is
    // handled in the same way.
    if (!r.plain_count(&set->nb_enabled, 0, "negative enabled concept count"))
        return false;
    if (set->nb_enabled > 0 && (set->enabled_concepts = read_hash_long(file)) == nullptr)
        return false;
    if (!r.plain_count(&set->nb_token_types, 0, "negative exported token type count"))
        return false;
    if (set->nb_token_types > 0 && ((set->token_type_labels = read_dl_tab(file)) == nullptr ||
                                    (set->token_type_codes = read_dl_tab(file)) == nullptr))
        return false;
    if (v >= kFirstX) {
        if (!r.tagged(kSynonymsTag, &set->synonyms, [file] { return read_clmatcher(file); },
                      "the synonym matcher has an unknown marker"))
            return false;
        // Version 15 stores the matcher without its tokenizer. The call gets nothing but the set,
        // so it has to come after both the set's tokenizer and the matcher have been read.
        if (v >= 15)
            set_synonym_list_tokenizer_li(set);
    }
    return true;
}

// Picks one of three openings: versions 1 and 2 start with the light concept extractor and the
// alphabet, 3 to 11 have an untagged classifier and alphabet after the optional blocks, and from
// 12 on both are tagged and may be absent.
bool read_body(reader &r, int32_t v)
{
    li *set = r.set;
    FILE *file = r.file;
    if (v <= 2) {
        if ((set->light_extractor = read_light_concepts(file)) == nullptr ||
            (set->alphabet = read_alph_o(file)) == nullptr)
            return false;
        return read_tail(r, v);
    }
    if (!read_new_blocks(r, v))
        return false;
    if (v >= kFirstNew) {
        if (!r.tagged(kClassifierTag, &set->main_classifier, [file] { return read_li_classifier(file); },
                      "the main classifier has an unknown marker") ||
            !r.tagged(kAlphabetTag, &set->alphabet, [file] { return read_alph_o(file); },
                      "the alphabet has an unknown marker"))
            return false;
    } else if ((set->main_classifier = read_li_classifier(file)) == nullptr ||
               (set->alphabet = read_alph_o(file)) == nullptr) {
        return false;
    }
    if (set->alphabet != nullptr)
        add_count_alph_o(set->alphabet);
    return read_tail(r, v);
}

}  // namespace

int32_t version_for_date_li(int32_t date) { return version_for_date(date, kVersionSteps, kOldestVersion); }

int write_version_li(FILE *file, const li *set, int32_t version)
{
    if (QV_FAILED(file != nullptr && set != nullptr))
        return 0;
    // Versions 1 and 2 can be read but not written, so the lower limit here is higher than in
    // read_li.
    if (version < kOldestVersion || version > LI_LAST_VERSION) {
        QV_RAISE_AT(kModule, __LINE__, "write_li", "Unknown version\n");
        return 0;
    }
    if (!writable(set, version))
        return 0;
    writer w{file};
    w.word(static_cast<int32_t>(LI_FILE_TYPE));
    w.word(version);
    write_blocks(w, set, version);
    // ferror adds failures that the stream recorded. Bytes still in its buffer can fail later,
    // which is why save_li also tests the close.
    return w.ok && ferror(file) == 0 ? 1 : 0;
}

// The layout follows the current write time stamp, so the same set can be written under one date
// and refused by writable under an earlier one.
int write_li(FILE *file, const li *set)
{
    return write_version_li(file, set, version_for_date_li(get_qv_write_time_stamp()));
}

// Starts at the current position, where the type word of the record must stand, and leaves the
// stream open for the caller.
li *read_li(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    const qv_file_items items{file, kWhat};
    int32_t type = 0, version = 0;
    if (!items.word(&type))
        return nullptr;
    if (type != static_cast<int32_t>(LI_FILE_TYPE)) {
        QV_RAISE_AT(kModule, __LINE__, __func__, "Incorrect file type\n");
        return nullptr;
    }
    if (!items.word(&version))
        return nullptr;
    if (version < 1 || version > LI_LAST_VERSION) {
        QV_RAISE_AT(kModule, __LINE__, __func__, "Unknown version\n");
        return nullptr;
    }
    // Made only after type and version were accepted, so the earlier returns have nothing to
    // release.
    li *set = init_li();
    if (set == nullptr)
        return nullptr;
    reader r{file, items, set};
    if (!read_body(r, version)) {
        // The blocks read before the failure already hang on the set, so releasing it is the only
        // clean-up needed here.
        rm_li(set, 0);
        return nullptr;
    }
    return set;
}

// Puts a file type header before the record, which then repeats the type as its own first word.
// load_li expects that header; a record from write_li alone has none and goes to read_li directly.
int savef_li(FILE *file, const li *set)
{
    if (QV_FAILED(file != nullptr && set != nullptr))
        return 0;
    return write_file_type(file, 1, static_cast<int32_t>(LI_FILE_TYPE)) == 1 && write_li(file, set) == 1 ? 1 : 0;
}

int save_li(const char *path, const li *set)
{
    if (QV_FAILED(path != nullptr && set != nullptr))
        return 0;
    FILE *file = std::fopen(path, "wb");
    if (file == nullptr)
        return 0;
    const int written = savef_li(file, set);
    // The file is closed even after a failed write. The last buffered bytes go out at this point,
    // so success needs both results.
    const int closed = p_fclose(file) == 0 ? 1 : 0;
    return written == 1 && closed == 1 ? 1 : 0;
}

li *load_li(const char *path)
{
    if (path == nullptr)
        return nullptr;
    FILE *file = std::fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    li *set = nullptr;
    // read_file_type takes the header and leaves the stream at the record for read_li. With
    // another type nothing more is read, set stays null, and the file is closed all the same.
    if (read_file_type(file, nullptr) == static_cast<int32_t>(LI_FILE_TYPE))
        set = read_li(file);
    p_fclose(file);
    return set;
}
