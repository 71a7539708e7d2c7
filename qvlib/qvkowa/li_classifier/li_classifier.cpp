// The rule-language classifier record: life cycle, getters and case handling. Extraction
// is li_classifier_extract.cpp, the stored layouts li_classifier_io.cpp.
#include "qvkowa/li_classifier/li_classifier.h"

#include <cctype>
#include <cstring>

#include "qvcjk/u_htagger/u_htagger.h"
#include "qvfs/core/fso.h"
#include "qvltk/fpat.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/static_d_strings.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtag/htagger/htagger.h"
#include "qvtkzo/accent_char.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/case_mapping.h"
#include "zade/hash_long.h"

li_classifier *init_li_classifier()
{
    // Every count 0, maps included: an empty map is stored as its count 0 where a layout
    // keeps counts as they are, and a builder or reader marks a missing one 100000000.
    return static_cast<li_classifier *>(qv_alloc0(sizeof(li_classifier)));
}

void rm_li_classifier(li_classifier *c, int32_t owner)
{
    // A caller with another owner tag changes nothing, not even the use count.
    if (c == nullptr || c->owner != owner)
        return;
    // Counts 0 and 1 both mean the last use, so a fresh record goes at the first call. A count of
    // 3 takes three calls: to 2, to 1, then the release.
    if (c->count >= 2) {
        c->count--;
        return;
    }
    // From here owner equals c->owner. The tokenizer, the tagger, the case tables and the four
    // fpat matchers are released under that tag, while the sentence tokenizers, u_tagger and the
    // shared tables get a fixed 0; keep each pairing when changing this list.
    rm_tokenizer_o(c->tokenizer, owner);
    rm_sentence_tkzo(c->sentence_tokenizer, 0);
    rm_htagger(c->tagger, owner);
    rm_u_htagger(c->u_tagger, 0);
    rm_sentence_tkzo(c->paragraph_tokenizer, 0);
    rm_static_d_strings(c->concept_names, 0);
    rm_hash_long(c->priorities, 0);
    qv_free(c->concept_set_sizes);
    rm_static_dl2_tab(c->concept_sets, 0);
    qv_free(c->plain_map);
    qv_free(c->entry_set_sizes);
    rm_static_dl2_tab(c->entry_sets, 0);
    qv_free(c->entry_concepts);
    qv_free(c->entry_export_counts);
    qv_free(c->entry_export_starts);
    qv_free(c->export_records);
    qv_free(c->export_strings);
    qv_free(c->export_map);
    qv_free(c->coref_flags);
    qv_free(c->coref_starts);
    rm_case_semantic(c->case_semantic, owner);
    rm_case_mapping(c->case_mapping, owner);
    rm_fpat(c->plain, owner);
    rm_fpat(c->exports, owner);
    rm_fpat(c->lower_plain, owner);
    rm_fpat(c->lower_exports, owner);
    qv_free(c->lower_plain_map);
    qv_free(c->lower_export_map);
    rm_hash_long(c->cis_concepts, 0);
    free_d_string(c->cis_suffix);
    rm_fsobject(c->regex);
    rm_fsobject(c->lower_regex);
    qv_free(c->template_starts);
    qv_free(c->templates);
    // The record goes last because every release above reads its pointer from it.
    qv_free(c);
}

tokenizer_o *get_tokenizer_li_classifier(const li_classifier *c) { return c != nullptr ? c->tokenizer : nullptr; }

htagger *get_htagger_from_li_classifier(const li_classifier *c) { return c != nullptr ? c->tagger : nullptr; }

// ---------------------------------------------------------------------------------------
// Sets

uint32_t get_nb_concepts_for_concept_set_li_classifier(const li_classifier *c, uint32_t set)
{
    // A missing size array counts as empty sets, so callers that loop up to this number need no
    // check of their own.
    if (c == nullptr || set >= c->nb_concept_sets || c->concept_set_sizes == nullptr)
        return 0;
    return static_cast<uint32_t>(c->concept_set_sizes[set]);
}

uint32_t get_concept_in_concept_set_li_classifier(const li_classifier *c, uint32_t set, uint32_t i)
{
    // The count getter gives 0 for a null classifier or a set out of range, so any i is then
    // refused before c is read in the second test.
    if (i >= get_nb_concepts_for_concept_set_li_classifier(c, set) || c->concept_sets == nullptr)
        return QV_NONE;
    return static_cast<uint32_t>(get_at_static_dl2_tab(c->concept_sets, set, i));
}

uint32_t get_nb_entries_for_entry_set_li_classifier(const li_classifier *c, uint32_t set)
{
    if (c == nullptr || set >= c->nb_entry_sets || c->entry_set_sizes == nullptr)
        return 0;
    return static_cast<uint32_t>(c->entry_set_sizes[set]);
}

uint32_t get_entry_in_entry_set_li_classifier(const li_classifier *c, uint32_t set, uint32_t i)
{
    // The same guard as for concept sets, but the member returned is an export entry number, to be
    // passed to the entry getters below, not a concept id.
    if (i >= get_nb_entries_for_entry_set_li_classifier(c, set) || c->entry_sets == nullptr)
        return QV_NONE;
    return static_cast<uint32_t>(get_at_static_dl2_tab(c->entry_sets, set, i));
}

// ---------------------------------------------------------------------------------------
// Export entries

uint32_t get_concept_id_li_classifier(const li_classifier *c, uint32_t entry)
{
    // The entry is checked against nb_export_entries, the common length of the per-entry arrays.
    if (c == nullptr || entry >= c->nb_export_entries || c->entry_concepts == nullptr)
        return QV_NONE;
    return static_cast<uint32_t>(c->entry_concepts[entry]);
}

uint32_t nb_exports_li_classifier(const li_classifier *c, uint32_t entry)
{
    // Returning 0 here also makes export_record_at refuse every k for such an entry.
    if (c == nullptr || entry >= c->nb_export_entries || c->entry_export_counts == nullptr)
        return 0;
    return static_cast<uint32_t>(c->entry_export_counts[entry]);
}

namespace {

// Where the k-th record of an entry begins, or QV_NONE: records are three numbers and their
// n part counts, so each skip reads n, checked against the array's end (the counts may come
// from a file).
uint32_t export_record_at(const li_classifier *c, uint32_t entry, uint32_t k)
{
    if (k >= nb_exports_li_classifier(c, entry) || c->entry_export_starts == nullptr || c->export_records == nullptr)
        return QV_NONE;
    // The position is kept in 64 bits so that adding 3 and a damaged part count cannot wrap around
    // and pass the checks. A negative start becomes a large number and fails the first one.
    uint64_t at = static_cast<uint32_t>(c->entry_export_starts[entry]);
    for (uint32_t skipped = 0;; skipped++) {
        // The three fixed numbers must lie inside the array before the part count at at + 2 is
        // read.
        if (at + 3 > c->export_records_count)
            return QV_NONE;
        const uint64_t parts = c->export_records[at + 2];
        // The part counts are checked for the wanted record too, not just for skipped ones, so
        // callers may read the whole record without checking again.
        if (at + 3 + parts > c->export_records_count)
            return QV_NONE;
        if (skipped == k)
            return static_cast<uint32_t>(at);
        // A record at 10 with 2 parts takes 10 to 14, so the next one begins at 10 + 3 + 2 = 15.
        at += 3 + parts;
    }
}

}  // namespace

uint32_t get_export_concept_id_li_classifier(const li_classifier *c, uint32_t entry, uint32_t k, dl_tab *out)
{
    const uint32_t at = export_record_at(c, entry, k);
    if (at == QV_NONE)
        return QV_NONE;
    // The concept id, the string position and n come before the n counts, so a record with n 2 has
    // 5 numbers. export_record_at has already checked that they all lie in the array.
    const uint32_t length = 3 + c->export_records[at + 2];
    // Entries of out beyond the record are not cleared here, so a reader must take the number of
    // token counts from index 2.
    if (out != nullptr)
        for (uint32_t i = 0; i < length; i++)
            set_at_dl_tab(out, i, static_cast<int32_t>(c->export_records[at + i]));
    return c->export_records[at];
}

const char *get_export_string_li_classifier(const li_classifier *c, uint32_t entry, uint32_t k)
{
    const uint32_t at = export_record_at(c, entry, k);
    if (at == QV_NONE || c->export_strings == nullptr)
        return nullptr;
    // The position comes from the record and is checked separately from it. When the string length
    // is 0 the first test below refuses every position, so the byte at length - 1 is not read.
    const uint32_t position = c->export_records[at + 1];
    // The strings end with a NUL, so any position inside them is a terminated string.
    if (position >= c->export_strings_length || c->export_strings[c->export_strings_length - 1] != 0)
        return nullptr;
    return c->export_strings + position;
}

const char *get_is_coref_export_li_classifier(const li_classifier *c, uint32_t entry)
{
    // Lengths 0 and QV_NONE both mean no flags and are ruled out here, because the last flag byte
    // is read at length - 1 further down.
    if (c == nullptr || c->coref_starts == nullptr || c->coref_flags == nullptr || entry >= c->nb_export_entries ||
        c->coref_flags_length == 0 || c->coref_flags_length == QV_NONE)
        return nullptr;
    const uint32_t at = c->coref_starts[entry];
    // QV_NONE marks an entry without coreference flags. The final NUL is required so that a string
    // starting anywhere in the array ends inside it.
    if (at == QV_NONE || at >= c->coref_flags_length || c->coref_flags[c->coref_flags_length - 1] != 0)
        return nullptr;
    return c->coref_flags + at;
}

// ---------------------------------------------------------------------------------------
// Concepts

int is_cis_concept_li_classifier(const li_classifier *c, uint32_t concept_id)
{
    if (c == nullptr || c->nb_cis_concepts == 0 || c->cis_concepts == nullptr)
        return 0;
    // Only the presence of the id counts; the info stored with it is not looked at.
    return get_info_hash_long(static_cast<int32_t>(concept_id), c->cis_concepts) != QV_NONE ? 1 : 0;
}

int32_t get_concept_priority_li_classifier(const li_classifier *c, uint32_t concept_id)
{
    if (c == nullptr || c->priorities == nullptr)
        return LI_CLASSIFIER_DEFAULT_PRIORITY;
    // The table gives its info as unsigned, and the cast back to int32_t restores a negative
    // priority. QV_NONE means the concept has no entry and gets the default of 10.
    const uint32_t p = get_info_hash_long(static_cast<int32_t>(concept_id), c->priorities);
    return p == QV_NONE ? LI_CLASSIFIER_DEFAULT_PRIORITY : static_cast<int32_t>(p);
}

const char *get_concept_name_li_classifier(const li_classifier *c, uint32_t concept_id)
{
    // concept_names is null when there are no concepts, and the range test then refuses every id
    // before the table is reached.
    if (c == nullptr || concept_id >= c->nb_concepts)
        return nullptr;
    return get_at_static_d_strings(concept_id, c->concept_names);
}

// ---------------------------------------------------------------------------------------
// Case

int tolower_match_string_li_classifier(d_string *out, const char *text, const li_classifier *c)
{
    if (out == nullptr || text == nullptr)
        return 0;
    // The case mapping comes first since it works on whole UTF-8 characters, while the accent
    // table below works byte by byte.
    if (c != nullptr && c->case_mapping != nullptr)
        return tolower_all_utf8_char_case_mapping(out, text, c->case_mapping) != 0 ? 1 : 0;
    // A case semantic without a table falls through to the ASCII lowering.
    if (c != nullptr && c->case_semantic != nullptr && c->case_semantic->table != nullptr)
        return tolower_all_brute_acc_char(out, text, c->case_semantic->table) != 0 ? 1 : 0;
    // Plain ASCII: the standard byte table would also shift bytes 0xC0-0xDF, the lead bytes
    // of UTF-8 letters, and leave the text malformed.
    if (strcpy_d_string(out, text) == 0)
        return 0;
    // The copy in out is changed in place and keeps its length. The bytes C3 89 of an accented
    // capital E lie outside A to Z and stay as they are.
    for (char *p = get_buff_d_string(out); *p != 0; p++)
        if (*p >= 'A' && *p <= 'Z')
            *p = static_cast<char>(*p - 'A' + 'a');
    return 1;
}

int is_first_char_upper_li_classifier(const char *text, const li_classifier *c)
{
    if (text == nullptr || text[0] == 0)
        return 0;
    // The mapping gets the text pointer rather than one byte, because the first character may take
    // several bytes.
    if (c != nullptr && c->case_mapping != nullptr)
        return isupper_utf8_char_case_mapping(text, c->case_mapping) != 0 ? 1 : 0;
    if (c != nullptr && c->case_semantic != nullptr) {
        if (c->case_semantic->table == nullptr)
            return 0;
        // The cast keeps bytes above 0x7F from becoming negative values where char is signed.
        return isupper_acc_char(static_cast<unsigned char>(text[0]), c->case_semantic->table) != 0 ? 1 : 0;
    }
    // Without case resources only ASCII capitals count, which matches the ASCII fallback of the
    // lowering: an accented UTF-8 capital gives 0 here and is left unchanged there.
    return text[0] >= 'A' && text[0] <= 'Z' ? 1 : 0;
}
