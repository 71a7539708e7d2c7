// tx_data_io: the pattern data's record in streams and its stand-alone file. One writer for
// versions 6 to 14 and one reader for versions 1 to 14, in the same field order; nested
// objects go through their own writers and readers behind a type-code marker.
#include "qvtcat/tx/tx_data_io.h"

#include <cstring>

#include "qvcjk/u_htagger/u_htagger.h"
#include "qvcjk/u_htagger/u_htagger_file.h"
#include "qvcjk/u_segmenter_kinds.h"
#include "qvcl/chmap.h"
#include "qvcl/classifier.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvltk/fpat.h"
#include "qvltk/rtn.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/common_options.h"
#include "qvstd/date_versions.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_file.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_file.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatobj/mcatobj_file.h"
#include "qvtcat/normalizer/normalizer.h"
#include "qvtcat/normalizer/normalizer_io.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/case_mapping.h"
#include "qvuni/u_tokenizer.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"

// Record layout, version 14 (little-endian int32 unless said; "marker" is the nested
// object's type code, or 100000000 alone when the field is empty):
//   39287383, version
//   tagger            430238 wtagger | 430240 htagger | 98237483 hntagger | 304543 u_htagger
//   lex_syntax        543 + automaton stream form
//   case_semantic     230983              [v13] case_mapping 442112   [v14] sentence tokenizer 9238743
//   n, L, n × (pattern type, short-name offset)
//   [v12] full-name offsets: 1 then n values, or 100000000
//   names size s, s bytes, n pattern letters
//   has_priorities, priorities: 1 then n values, or 100000000
//   n × rtn marker 837576; n has_rtn bytes; n flag sizes, the non-empty flag runs (bytes);
//   n pair sizes, the non-empty pair runs (int32)
//   L × level: 543 + automaton, final count, finals, list size, lists; or 100000000
//   semantic dictionary, user semantic dictionary   20398493 each
//   classifier slot   [v8] 23984738 phrase matcher, else 20398493 classifier
//   [v10] iclassifier slot, as above       [v9] categoriser 34389
//   precompiled classifier 20398493, pattern ids 8389273, n × normaliser 20983843,
//   character map 29347938, segmenter kind tag + segmenter, tokenizer 8872393,
//   [v7] regex matcher 23984738           [v11] lower-case regex matcher 23984738
// Versions 1 to 5 (read only) are older cuts of the same record, see read_layout.

namespace {

constexpr int32_t kAbsent = static_cast<int32_t>(QV_NONE);
constexpr int32_t kWtaggerMarker = 430238;
constexpr int32_t kHtaggerMarker = 430240;
constexpr int32_t kHntaggerMarker = 98237483;
constexpr int32_t kAutomatonMarker = 543;
constexpr int32_t kCaseSemanticMarker = 230983;
constexpr int32_t kSentenceTokenizerMarker = 9238743;
constexpr int32_t kClassifierMarker = 20398493;
constexpr int32_t kPhraseMatcherMarker = 23984738;
constexpr int32_t kCharacterMapMarker = 29347938;
constexpr int32_t kTokenizerMarker = 8872393;
constexpr int32_t kPresent = 1;   // an array of n values follows
// Versions 4 and 5 name only the Japanese dictionary segmenter, under its file tag.
constexpr int32_t kOldSegmenterMarker = 28394847;

// The first date each version is written from, newest first; below every date, version 6.
//   7  regex matcher               8  phrase matcher in the classifier slot
//   9  categoriser                 10 iclassifier slot
//   11 lower-case regex matcher    12 full names
//   13 case mapping                14 sentence tokenizer
constexpr date_version_step kVersionSteps[] = {
    {20100421, 14}, {20100223, 13}, {20080813, 12}, {20071005, 11},
    {20070830, 10}, {20060309, 9},  {20050223, 8},  {20040308, 7},
};
constexpr int32_t kOldestWritten = 6;

constexpr const char kModule[] = "qvtcat/tx/tx_data";
constexpr const char kWhat[] = "pattern data";
constexpr const char kUnsupportedSegmenter[] = "utkzo file is not supported\n";

// ---- writing

struct writer {
    FILE *file;
    qv_file_sink out;

    explicit writer(FILE *stream) : file(stream), out(stream) {}

    void record(int written) { out.ok = out.ok && written != 0; }
    // marker and the object through its writer, or the absent word.
    template <class T, class Write>
    void nested(int32_t marker, T *item, Write write)
    {
        out.i32(item != nullptr ? marker : kAbsent);
        if (item != nullptr && out.ok)
            record(write(file, item));
    }
    template <class T>
    void optional_words(const T *array, uint32_t count)
    {
        if (array == nullptr) {
            out.i32(kAbsent);
            return;
        }
        out.i32(kPresent);
        out.words(array, count);
    }
};

int write_fso_nested(FILE *file, fso *automaton)
{
    return write_fso_stream(file, automaton);
}

int write_tokenizer_nested(FILE *file, tokenizer_o *tokenizer)
{
    return write_tokenizer_o(tokenizer, file);
}

// Its kind tag went before it as the marker; the write slot writes the body.
int write_segmenter_nested(FILE *file, u_tokenizer_o *segmenter)
{
    return segmenter->slots.write(file, segmenter);
}

// A size above 0 whose table is missing sends the reader of that table through a null pointer.
template <typename Entry> bool tables_present(const uint32_t *sizes, Entry *const *tables, uint32_t count)
{
    if (sizes == nullptr)
        return true;
    for (uint32_t i = 0; i < count; i++)
        if (sizes[i] != 0 && (tables == nullptr || tables[i] == nullptr))
            return false;
    return true;
}

}  // namespace

// What matching and the layouts index must be there; absent flag and size arrays read as zeros.
bool complete_tx_data(const tx_data *data)
{
    const uint32_t n = data->nb_patterns;
    if (n > 0 && (data->pattern_types == nullptr || data->name_offsets == nullptr ||
                  data->pattern_letters == nullptr || data->names == nullptr))
        return false;
    if (data->names_size > 0 && data->names == nullptr)
        return false;
    if (data->level_fsos != nullptr)
        for (uint32_t l = 0; l < data->nb_levels; l++)
            if (data->level_fsos[l] != nullptr &&
                (data->level_final_counts == nullptr || data->level_list_sizes == nullptr ||
                 data->level_final_index == nullptr || data->level_pattern_lists == nullptr))
                return false;
    return tables_present(data->level_final_counts, data->level_final_index, data->nb_levels) &&
           tables_present(data->level_list_sizes, data->level_pattern_lists, data->nb_levels) &&
           tables_present(data->bracket_flag_sizes, data->bracket_flags, n) &&
           tables_present(data->bracket_pair_sizes, data->bracket_pairs, n);
}

namespace {

void write_tagger(writer &w, const tx_data *data)
{
    if (data->wtagger != nullptr)
        w.nested(kWtaggerMarker, data->wtagger, write_wtagger);
    else if (data->htagger != nullptr)
        w.nested(kHtaggerMarker, data->htagger, write_htagger);
    else if (data->hntagger != nullptr)
        w.nested(kHntaggerMarker, data->hntagger, write_hntagger);
    else
        w.nested(U_HTAGGER_TYPE, data->u_htagger, write_u_htagger);
}

void write_patterns(writer &w, const tx_data *data, int32_t version)
{
    const uint32_t n = data->nb_patterns;
    qv_file_sink &out = w.out;
    out.u32(n);
    out.u32(data->nb_levels);
    for (uint32_t p = 0; p < n && out.ok; p++) {
        out.i32(data->pattern_types[p]);
        out.u32(data->name_offsets[p]);
    }
    if (version >= 12)
        w.optional_words(data->full_name_offsets, n);
    out.u32(data->names_size);
    if (data->names_size > 0)
        out.bytes(data->names, data->names_size);
    w.out.words_or_zeros(data->pattern_letters, n);
    out.i32(data->has_priorities);
    w.optional_words(data->priorities, n);
    for (uint32_t p = 0; p < n; p++)
        w.nested(RTN_FILE_TYPE, data->pattern_rtns != nullptr ? data->pattern_rtns[p] : nullptr, write_rtn);
    w.out.bytes_or_zeros(data->has_rtn, n);
    w.out.words_or_zeros(data->bracket_flag_sizes, n);
    if (data->bracket_flag_sizes != nullptr)
        for (uint32_t p = 0; p < n; p++)
            if (data->bracket_flag_sizes[p] != 0)
                out.bytes(data->bracket_flags[p], data->bracket_flag_sizes[p]);
    w.out.words_or_zeros(data->bracket_pair_sizes, n);
    if (data->bracket_pair_sizes != nullptr)
        for (uint32_t p = 0; p < n; p++)
            if (data->bracket_pair_sizes[p] != 0)
                out.words(data->bracket_pairs[p], data->bracket_pair_sizes[p]);
}

void write_levels(writer &w, const tx_data *data)
{
    for (uint32_t l = 0; l < data->nb_levels; l++) {
        fso *automaton = data->level_fsos != nullptr ? data->level_fsos[l] : nullptr;
        w.nested(kAutomatonMarker, automaton, write_fso_nested);
        if (automaton == nullptr)
            continue;
        w.out.u32(data->level_final_counts[l]);
        w.out.words_or_zeros(data->level_final_index[l], data->level_final_counts[l]);
        w.out.u32(data->level_list_sizes[l]);
        w.out.words_or_zeros(data->level_pattern_lists[l], data->level_list_sizes[l]);
    }
}

// One slot of a phrase matcher or a classifier; before version 8 only the classifier.
void write_matcher_slot(writer &w, fpat *matcher, classifier *entries, bool phrase_matcher)
{
    if (phrase_matcher && matcher != nullptr)
        w.nested(kPhraseMatcherMarker, matcher, write_fpat);
    else
        w.nested(kClassifierMarker, entries, write_classifier);
}

bool write_layout(FILE *file, const tx_data *data, int32_t version)
{
    writer w(file);
    qv_file_sink &out = w.out;
    out.i32(TX_DATA_TYPE);
    out.i32(version);
    write_tagger(w, data);
    w.nested(kAutomatonMarker, data->lex_syntax, write_fso_nested);
    w.nested(kCaseSemanticMarker, data->case_semantic, write_case_semantic);
    if (version >= 13)
        w.nested(CASE_MAPPING_FILE_TYPE, data->case_mapping, write_case_mapping);
    if (version >= 14)
        w.nested(kSentenceTokenizerMarker, data->sentence_tokenizer, write_sentence_tkzo);
    write_patterns(w, data, version);
    write_levels(w, data);
    w.nested(kClassifierMarker, data->semantic_dictionary, write_classifier);
    w.nested(kClassifierMarker, data->user_semantic_dictionary, write_classifier);
    write_matcher_slot(w, data->matching_fpat, data->matching_classifier, version >= 8);
    if (version >= 10)
        write_matcher_slot(w, data->matching_ifpat, data->matching_iclassifier, true);
    if (version >= 9)
        w.nested(MCATOBJ_TYPE, data->classifier_mcatobj, write_mcatobj);
    w.nested(kClassifierMarker, data->precompiled_classifier, write_classifier);
    w.nested(HASH_STRING_FILE_TYPE, data->pattern_ids, write_hash_string);
    for (uint32_t p = 0; p < data->nb_patterns; p++)
        w.nested(NORMALIZER_TYPE, data->normalizers != nullptr ? data->normalizers[p] : nullptr, write_normalizer);
    w.nested(kCharacterMapMarker, data->character_map, write_chmap);
    u_tokenizer_o *segmenter = data->utf8_tokenizer;
    w.nested(segmenter != nullptr ? segmenter->type : kAbsent, segmenter, write_segmenter_nested);
    w.nested(kTokenizerMarker, data->tokenizer, write_tokenizer_nested);
    if (version >= 7)
        w.nested(kPhraseMatcherMarker, data->regex_fpat, write_fpat);
    if (version >= 11)
        w.nested(kPhraseMatcherMarker, data->iregex_fpat, write_fpat);
    return out.ok && ferror(file) == 0;
}

// ---- reading

// count values of T, little-endian, in a new array of at least one entry; null after the
// truncation error. The bytes are read before anything is made of the count, so a damaged
// count costs no more memory than the bytes that follow.
template <class T>
T *read_array(FILE *file, uint32_t count)
{
    const uint64_t size = uint64_t{count} * sizeof(T);
    qv_file_source source(file);
    if (!source.need(size, kWhat))
        return nullptr;
    if (count == 0)
        return static_cast<T *>(qv_alloc0(sizeof(T)));
    auto *raw = static_cast<unsigned char *>(qv_read_block(source, size));
    if (raw == nullptr) {
        qv_check_remaining_count(0, size, kWhat);   // a stream that could not tell ended early
        return nullptr;
    }
    if constexpr (sizeof(T) > 1)
        for (uint32_t i = 0; i < count; i++) {
            const auto value = static_cast<T>(qv_decode_le(raw + sizeof(T) * i, sizeof(T)));
            memcpy(raw + sizeof(T) * i, &value, sizeof(T));
        }
    return reinterpret_cast<T *>(raw);
}

// A zero-filled array of count entries (at least one); null when memory ran out.
template <class T>
T *zero_array(uint32_t count)
{
    return static_cast<T *>(qv_alloc0(sizeof(T) * (count == 0 ? 1 : uint64_t{count})));
}

// The record's use of an object just read, whichever field holds the count.
template <class T>
void take_use(T *item)
{
    if constexpr (requires { item->top.count; })
        item->top.count++;
    else if constexpr (requires { item->use_count; })
        item->use_count++;
    else if constexpr (requires { item->ref_count; })
        item->ref_count++;
    else
        item->count++;
}

struct reader {
    qv_file_items items;
    FILE *file;

    explicit reader(FILE *stream) : items{stream, kWhat}, file(stream) {}

    bool word(int32_t *value) const { return items.word(value); }
    bool word(uint32_t *value) const { return items.word(value); }
    // The object its reader gives, with the record's use taken. A reader that fails has
    // said why; the rest of the stream cannot be trusted then, so the whole read stops.
    template <class T, class Read>
    bool object(T **place, Read read) const
    {
        T *item = read(file);
        if (item == nullptr)
            return false;
        take_use(item);
        *place = item;
        return true;
    }
    // The marker, then the object when the marker is its code; any other marker leaves the
    // field empty.
    template <class T, class Read>
    bool nested(int32_t marker, T **place, Read read) const
    {
        int32_t found = 0;
        if (!word(&found))
            return false;
        return found != marker || object(place, read);
    }
    // An array behind its flag word: read unless the flag is the absent word, or (strict)
    // only when it is 1.
    template <class T>
    bool optional_words(T **place, uint32_t count, bool strict) const
    {
        int32_t marker = 0;
        if (!word(&marker))
            return false;
        if (strict ? marker != kPresent : marker == kAbsent)
            return true;
        *place = read_array<T>(file, count);
        return *place != nullptr;
    }
};

fso *read_fso_nested(FILE *file)
{
    return read_fsobject(file);
}

tokenizer_o *read_tokenizer_nested(FILE *file)
{
    return universal_read_tokenizer_o(file);
}

u_tokenizer_o *read_old_segmenter(FILE *file)
{
    return read_body_u_segmenter(file, U_SEGMENTER_JAPANESE);
}

// The tagger slot: which markers a version knows.
bool read_tagger(const reader &in, tx_data *data, int32_t version)
{
    int32_t marker = 0;
    if (!in.word(&marker))
        return false;
    if (marker == kWtaggerMarker)
        return in.object(&data->wtagger, read_wtagger);
    if (marker == kHtaggerMarker && version >= 5)
        return in.object(&data->htagger, read_htagger);
    if (marker == kHntaggerMarker && version >= 6)
        return in.object(&data->hntagger, read_hntagger);
    if (marker == U_HTAGGER_TYPE && version >= 6)
        return in.object(&data->u_htagger, read_u_htagger);
    return true;
}

bool read_brackets(const reader &in, tx_data *data)
{
    const uint32_t n = data->nb_patterns;
    data->bracket_flag_sizes = read_array<uint32_t>(in.file, n);
    if (data->bracket_flag_sizes == nullptr || (data->bracket_flags = zero_array<uint8_t *>(n)) == nullptr)
        return false;
    for (uint32_t p = 0; p < n; p++)
        if (data->bracket_flag_sizes[p] != 0 &&
            (data->bracket_flags[p] = read_array<uint8_t>(in.file, data->bracket_flag_sizes[p])) == nullptr)
            return false;
    data->bracket_pair_sizes = read_array<uint32_t>(in.file, n);
    if (data->bracket_pair_sizes == nullptr || (data->bracket_pairs = zero_array<int32_t *>(n)) == nullptr)
        return false;
    for (uint32_t p = 0; p < n; p++)
        if (data->bracket_pair_sizes[p] != 0 &&
            (data->bracket_pairs[p] = read_array<int32_t>(in.file, data->bracket_pair_sizes[p])) == nullptr)
            return false;
    return true;
}

// The level count waits in levels until the level arrays exist: the release of a record cut
// before them would otherwise walk every level the count claims.
bool read_patterns(const reader &in, tx_data *data, int32_t version, uint32_t *levels)
{
    uint32_t n = 0;
    if (!in.word(&n) || !in.word(levels))
        return false;
    // The pairs come first: their bytes must be there before n sizes anything else.
    uint32_t *pairs = read_array<uint32_t>(in.file, n <= UINT32_MAX / 2 ? 2 * n : UINT32_MAX);
    if (pairs == nullptr)
        return false;
    data->pattern_types = zero_array<int32_t>(n);
    data->name_offsets = zero_array<uint32_t>(n);
    data->pattern_rtns = zero_array<rtn *>(n);
    data->normalizers = zero_array<normalizer *>(n);
    const bool made = data->pattern_types != nullptr && data->name_offsets != nullptr &&
                      data->pattern_rtns != nullptr && data->normalizers != nullptr;
    if (made) {
        data->nb_patterns = n;
        for (uint32_t p = 0; p < n; p++) {
            data->pattern_types[p] = static_cast<int32_t>(pairs[2 * p]);
            data->name_offsets[p] = pairs[2 * p + 1];
        }
    }
    qv_free(pairs);
    if (!made)
        return false;
    if (version >= 12 && !in.optional_words(&data->full_name_offsets, n, false))
        return false;
    if (!in.word(&data->names_size) || (data->names = read_array<char>(in.file, data->names_size)) == nullptr ||
        (data->pattern_letters = read_array<uint32_t>(in.file, n)) == nullptr)
        return false;
    if (version >= 3 && (!in.word(&data->has_priorities) || !in.optional_words(&data->priorities, n, true)))
        return false;
    for (uint32_t p = 0; p < n; p++)
        if (!in.nested(RTN_FILE_TYPE, &data->pattern_rtns[p], read_rtn))
            return false;
    data->has_rtn = read_array<uint8_t>(in.file, n);
    return data->has_rtn != nullptr && read_brackets(in, data);
}

bool read_levels(const reader &in, tx_data *data, uint32_t levels)
{
    // Each level takes one word at least: check before sizing five arrays by the count.
    if (!in.items.need(uint64_t{levels} * 4))
        return false;
    data->level_fsos = zero_array<fso *>(levels);
    data->level_final_counts = zero_array<uint32_t>(levels);
    data->level_final_index = zero_array<uint32_t *>(levels);
    data->level_list_sizes = zero_array<uint32_t>(levels);
    data->level_pattern_lists = zero_array<uint32_t *>(levels);
    if (data->level_fsos == nullptr || data->level_final_counts == nullptr || data->level_final_index == nullptr ||
        data->level_list_sizes == nullptr || data->level_pattern_lists == nullptr)
        return false;
    data->nb_levels = levels;
    for (uint32_t l = 0; l < levels; l++) {
        int32_t marker = 0;
        if (!in.word(&marker))
            return false;
        if (marker != kAutomatonMarker)
            continue;
        if (!in.object(&data->level_fsos[l], read_fso_nested) || !in.word(&data->level_final_counts[l]) ||
            (data->level_final_index[l] = read_array<uint32_t>(in.file, data->level_final_counts[l])) == nullptr ||
            !in.word(&data->level_list_sizes[l]) ||
            (data->level_pattern_lists[l] = read_array<uint32_t>(in.file, data->level_list_sizes[l])) == nullptr)
            return false;
    }
    return true;
}

// The classifier or phrase-matcher slot of versions 8 and later.
bool read_matcher_slot(const reader &in, fpat **matcher, classifier **entries)
{
    int32_t marker = 0;
    if (!in.word(&marker))
        return false;
    if (marker == kPhraseMatcherMarker)
        return in.object(matcher, read_fpat);
    if (marker == kClassifierMarker)
        return in.object(entries, read_classifier);
    return true;
}

bool read_normalizers(const reader &in, tx_data *data)
{
    for (uint32_t p = 0; p < data->nb_patterns; p++)
        if (!in.nested(NORMALIZER_TYPE, &data->normalizers[p], read_normalizer))
            return false;
    return true;
}

// The segmenter of versions 6 and later: its kind tag, then its body.
bool read_segmenter(const reader &in, tx_data *data)
{
    int32_t tag = 0;
    if (!in.word(&tag))
        return false;
    if (tag == kAbsent)
        return true;
    if (!is_dictionary_u_segmenter_kind(tag)) {
        QV_RAISE_AT(kModule, __LINE__, "read_tx_data", "%s", kUnsupportedSegmenter);
        return false;
    }
    return in.object(&data->utf8_tokenizer,
                     [tag](FILE *file) { return read_body_u_segmenter(file, static_cast<uint32_t>(tag)); });
}

// Versions 1 to 3 end after the levels with the semantic dictionary, the classifier and
// (from 2) the normalisers; version 4 gave the tail its present order.
bool read_tail(const reader &in, tx_data *data, int32_t version)
{
    if (!in.nested(kClassifierMarker, &data->semantic_dictionary, read_classifier))
        return false;
    if (version < 4)
        return in.nested(kClassifierMarker, &data->matching_classifier, read_classifier) &&
               (version < 2 || read_normalizers(in, data));
    if (!in.nested(kClassifierMarker, &data->user_semantic_dictionary, read_classifier))
        return false;
    if (version < 8 ? !in.nested(kClassifierMarker, &data->matching_classifier, read_classifier)
                    : !read_matcher_slot(in, &data->matching_fpat, &data->matching_classifier))
        return false;
    if (version >= 10 && !read_matcher_slot(in, &data->matching_ifpat, &data->matching_iclassifier))
        return false;
    if (version >= 9 && !in.nested(MCATOBJ_TYPE, &data->classifier_mcatobj, read_mcatobj))
        return false;
    if (!in.nested(kClassifierMarker, &data->precompiled_classifier, read_classifier) ||
        !in.nested(HASH_STRING_FILE_TYPE, &data->pattern_ids, read_hash_string) || !read_normalizers(in, data) ||
        !in.nested(kCharacterMapMarker, &data->character_map, read_chmap))
        return false;
    if (version < 6)
        return in.nested(kOldSegmenterMarker, &data->utf8_tokenizer, read_old_segmenter);
    if (!read_segmenter(in, data) || !in.nested(kTokenizerMarker, &data->tokenizer, read_tokenizer_nested))
        return false;
    return (version < 7 || in.nested(kPhraseMatcherMarker, &data->regex_fpat, read_fpat)) &&
           (version < 11 || in.nested(kPhraseMatcherMarker, &data->iregex_fpat, read_fpat));
}

bool read_layout(const reader &in, tx_data *data, int32_t version)
{
    if (!read_tagger(in, data, version) ||
        !in.nested(kAutomatonMarker, &data->lex_syntax, read_fso_nested) ||
        !in.nested(kCaseSemanticMarker, &data->case_semantic, read_case_semantic))
        return false;
    if (version >= 13 && !in.nested(CASE_MAPPING_FILE_TYPE, &data->case_mapping, read_case_mapping))
        return false;
    if (version >= 14 && !in.nested(kSentenceTokenizerMarker, &data->sentence_tokenizer, read_sentence_tkzo))
        return false;
    uint32_t levels = 0;
    return read_patterns(in, data, version, &levels) && read_levels(in, data, levels) &&
           read_tail(in, data, version);
}


}  // namespace

// The name getters index without checks: every name must lie inside the names and end there.
bool names_sound_tx_data(const tx_data *data)
{
    const uint32_t size = data->names_size;
    if (size > 0 && data->names[size - 1] != '\0')
        return false;
    for (uint32_t p = 0; p < data->nb_patterns; p++)
        if (data->name_offsets[p] >= size ||
            (data->full_name_offsets != nullptr && data->full_name_offsets[p] >= size))
            return false;
    return true;
}

int32_t version_for_date_tx_data(int32_t date)
{
    return version_for_date(date, kVersionSteps, kOldestWritten);
}

int write_version_tx_data(FILE *file, const tx_data *data, int32_t version)
{
    if (QV_FAILED(file != nullptr && data != nullptr) || version < kOldestWritten || version > TX_DATA_VERSION)
        return 0;
    if (!complete_tx_data(data)) {
        QV_RAISE(QV_ERR_ERROR, "Incomplete pattern data cannot be written\n");
        return 0;
    }
    // A segmenter of a kind the reader refuses is not written: the file would not read back.
    const u_tokenizer_o *segmenter = data->utf8_tokenizer;
    if (segmenter != nullptr && (!is_dictionary_u_segmenter_kind(segmenter->type) || segmenter->slots.write == nullptr)) {
        QV_RAISE(QV_ERR_ERROR, "%s", kUnsupportedSegmenter);
        return 0;
    }
    return write_layout(file, data, version) ? 1 : 0;
}

int write_tx_data(FILE *file, const tx_data *data)
{
    return write_version_tx_data(file, data, version_for_date_tx_data(get_qv_write_time_stamp()));
}

int savef_tx_data(FILE *file, const tx_data *data)
{
    if (QV_FAILED(file != nullptr))
        return 0;
    return write_file_type(file, 1, TX_DATA_TYPE) == 1 && write_tx_data(file, data) == 1 ? 1 : 0;
}

int save_tx_data(const char *path, const tx_data *data)
{
    if (QV_FAILED(path != nullptr && data != nullptr))
        return 0;
    return write_image_file(path, "wb", true, [data](FILE *file) { return savef_tx_data(file, data); });
}

tx_data *read_tx_data(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    uint32_t type = 0, version = 0;
    qv_file_source head(file);
    head.u32(&type);
    if (type != static_cast<uint32_t>(TX_DATA_TYPE)) {
        QV_RAISE_AT(kModule, __LINE__, "read_tx_data", "Incorrect file type (%u)\n", type);
        return nullptr;
    }
    head.u32(&version);
    if (version < 1 || version > static_cast<uint32_t>(TX_DATA_VERSION)) {
        QV_RAISE_AT(kModule, __LINE__, "read_tx_data", "Unknown version (%u)\n", version);
        return nullptr;
    }
    tx_data *data = init_tx_data();
    if (data == nullptr)
        return nullptr;
    const reader in(file);
    if (!read_layout(in, data, static_cast<int32_t>(version))) {
        rm_tx_data(data, 0);
        return nullptr;
    }
    if (!names_sound_tx_data(data)) {
        QV_RAISE_AT(kModule, __LINE__, "read_tx_data", "Corrupt %s: a name lies outside the names\n", kWhat);
        rm_tx_data(data, 0);
        return nullptr;
    }
    return data;
}

tx_data *load_tx_data(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE_AT(kModule, __LINE__, "load_tx_data", "%s: cannot open file\n", path);
        return nullptr;
    }
    const auto type = static_cast<uint32_t>(read_file_type(file, nullptr));
    if (type != static_cast<uint32_t>(TX_DATA_TYPE)) {
        p_fclose(file);
        QV_RAISE_AT(kModule, __LINE__, "load_tx_data", "%s: unknown file type (%u)\n", path, type);
        return nullptr;
    }
    tx_data *data = read_tx_data(file);
    p_fclose(file);   // the nested readers may have left shared-object cookies on it
    return data;
}
