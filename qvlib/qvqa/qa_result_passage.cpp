// qa_result: the older merge path. Matches arrive one at a time through an ht_result; each
// passage that supports an output leaves a record in one byte heap, linked newest first.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "qvqa/htext.h"
#include "qvqa/qa_result.h"
#include "qvzp/vbyte.h"

// Passage record layout in the heap (little-endian):
//   int32   next       offset of the output's next (older) record, or QA_RESULT_NO_RECORD
//   int32   document
//   int32   passage1   first passage number
//   int32   passage2   second passage number
//   int32   start      of the match
//   int32   end
//   int32   passage3   third passage number
//   bytes   packed token text: vbyte first number, L, L term-id differences, T, then T local
//           indexes (one byte each when L <= 256, vbyte numbers otherwise)
//   bytes   the passage text, ended by NUL

namespace {

void put_int32(std::string *heap, size_t at, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; i++)
        (*heap)[at + i] = static_cast<char>(u >> (8 * i));
}

int32_t get_int32(const std::string &heap, size_t at)
{
    uint32_t u = 0;
    for (int i = 0; i < 4; i++)
        u |= uint32_t{static_cast<unsigned char>(heap[at + i])} << (8 * i);
    return static_cast<int32_t>(u);
}

// A score too large for an int32 (a huge pattern score) is held at the bound; a pattern
// score that is not a number adds nothing.
int32_t score_of(const ht_result *ht)
{
    const double scaled = std::trunc(static_cast<double>(ht->score) * 1000.0);
    double total = (std::isnan(scaled) ? 0.0 : scaled) + static_cast<double>(ht->relevancy);
    total = std::clamp(total, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX));
    return static_cast<int32_t>(total);
}

// Decodes a packed token text in [p, end): the term id of every token into tokens, and the
// byte after it. Null when it runs past end or an index lies outside the local alphabet.
const unsigned char *unpack_tokens(const unsigned char *p, const unsigned char *end, std::vector<uint32_t> *tokens)
{
    uint32_t first = 0, nb_local = 0, nb_tokens = 0, n = 0;
    if ((n = decompress_one_long_alpha_byte_32_bounded(&first, p, end)) == 0)
        return nullptr;
    p += n;
    if ((n = decompress_one_long_alpha_byte_32_bounded(&nb_local, p, end)) == 0 || nb_local > size_t(end - p))
        return nullptr;   // every difference takes at least a byte
    p += n;
    std::vector<uint32_t> local(nb_local);
    uint32_t id = 0;
    for (uint32_t &entry : local) {
        uint32_t step = 0;
        if ((n = decompress_one_long_alpha_byte_32_bounded(&step, p, end)) == 0)
            return nullptr;
        p += n;
        entry = id += step;
    }
    if ((n = decompress_one_long_alpha_byte_32_bounded(&nb_tokens, p, end)) == 0 || nb_tokens > size_t(end - p))
        return nullptr;
    p += n;
    tokens->clear();
    tokens->reserve(nb_tokens);
    for (uint32_t k = 0; k < nb_tokens; k++) {
        uint32_t index = 0;
        if (nb_local <= 256) {
            if (p >= end)
                return nullptr;
            index = *p++;
        } else {
            if ((n = decompress_one_long_alpha_byte_32_bounded(&index, p, end)) == 0)
                return nullptr;
            p += n;
        }
        if (index >= nb_local)
            return nullptr;
        tokens->push_back(local[index]);
    }
    return p;
}

}  // namespace

ht_result *init_ht_result()
{
    return new (std::nothrow) ht_result{1, 0, 0.0f, 0, {}, nullptr, nullptr, 0, 0, 0};
}

void rm_ht_result(ht_result *ht, int32_t owner)
{
    if (ht == nullptr || (ht->owner != 0 && ht->owner != owner))
        return;
    if (ht->count > 1) {
        --ht->count;
        return;
    }
    delete ht;
}

void clear_ht_result(ht_result *ht)
{
    ht->score = 0.0f;
    ht->relevancy = 0;
    ht->output.clear();
}

int add_ht_result(ht_result *ht, int32_t relevancy, const uint32_t *output)
{
    try {
        ht->relevancy = relevancy;
        ht->output.clear();
        if (output != nullptr)
            for (const uint32_t *id = output; *id != QA_RESULT_END_OF_IDS; id++)
                ht->output.push_back(*id);
        ht->output.push_back(QA_RESULT_END_OF_IDS);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}

void ht_result_to_qql_result(void *, const ht_result *) {}

void clear_passages_qa_result(qa_result *result)
{
    result->flat.clear();
    result->flat_start.clear();
    result->first_record.clear();
    result->pairs.clear();
    result->records.clear();
    result->has_passage_key = 0;
}

int update_qa_result(qa_result *result, const ht_result *ht)
{
    const htext *t = ht->passage;
    const bool documents = ht->documents_mode != 0;
    std::vector<uint32_t> key;
    try {
        if (documents) {
            if (t == nullptr)
                return 1;   // no passage, no document to answer with
            key.push_back(static_cast<uint32_t>(t->doc));
        } else {
            for (uint32_t id : ht->output) {
                if (id == QA_RESULT_END_OF_IDS)
                    break;
                key.push_back(id);
            }
            if (key.empty())
                return 1;   // names no answer
        }
    } catch (const std::bad_alloc &) {
        return 0;
    }
    if (documents)
        result->documents_mode = 1;
    const int32_t score = score_of(ht);

    // Pairs hold the best score of each output within the passage being merged: a new passage
    // starts them afresh, so every passage adds its support to the weight once.
    const int32_t passage[5] = {t != nullptr ? t->doc : -1, t != nullptr ? t->context : -1,
                                t != nullptr ? t->passage1 : 0, t != nullptr ? t->passage2 : 0,
                                t != nullptr ? t->passage3 : 0};
    if (result->has_passage_key == 0 || !std::equal(passage, passage + 5, result->passage_key)) {
        result->pairs.clear();
        std::copy(passage, passage + 5, result->passage_key);
        result->has_passage_key = 1;
    }

    auto known = result->by_ids.find(key);
    if (known == result->by_ids.end() && !documents &&
        !is_output_valid_qa_result(result, key.data(), static_cast<uint32_t>(key.size())))
        return 1;   // the answer lies inside the question
    const size_t heap_before = result->records.size();
    try {
        uint32_t output;
        result->pairs.reserve(result->pairs.size() + 1);
        if (known == result->by_ids.end()) {
            // Every allocation before the first change a reader could see: out of memory
            // leaves no half-made output behind.
            output = result->nb_candidates;
            std::vector<uint32_t> ids = key;
            ids.push_back(QA_RESULT_END_OF_IDS);
            result->ids.reserve(size_t{output} + 1);
            result->scores.reserve(size_t{output} + 1);
            result->weights.reserve(size_t{output} + 1);
            result->flat.reserve(result->flat.size() + ids.size());
            result->flat_start.resize(size_t{output} + 1, 0);
            result->first_record.resize(size_t{output} + 1, QA_RESULT_NO_RECORD);
            result->by_ids.emplace(key, output);
            result->flat_start[output] = static_cast<uint32_t>(result->flat.size());
            result->flat.insert(result->flat.end(), ids.begin(), ids.end());
            result->ids.push_back(std::move(ids));
            result->scores.push_back(score);
            result->weights.push_back(0);
            result->nb_candidates++;
        } else {
            output = known->second;
            if (result->first_record.size() <= output)
                result->first_record.resize(output + 1, QA_RESULT_NO_RECORD);
            if (result->scores[output] < score)
                result->scores[output] = score;
        }
        auto pair = std::find_if(result->pairs.begin(), result->pairs.end(),
                                 [output](const auto &p) { return p.first == output; });
        if (pair != result->pairs.end()) {
            // Seen in this passage: keep the better score, and no second record.
            if (score > pair->second) {
                result->weights[output] += int64_t{score} - pair->second;
                pair->second = score;
            }
            return 1;
        }
        result->pairs.emplace_back(output, score);
        result->weights[output] += score;
        if (t == nullptr)
            return 1;
        const char *text = t->text != nullptr ? t->text : "";
        const size_t text_length = std::strlen(text);
        // A packed text that does not decode to its own length would hide where the text
        // starts: such a passage, or one without packed text, records no tokens.
        static const unsigned char no_tokens[3] = {0, 0, 0};
        const unsigned char *packed = no_tokens;
        size_t packed_size = sizeof no_tokens;
        std::vector<uint32_t> tokens;
        if (t->packed != nullptr && t->packed_size != 0 &&
            unpack_tokens(t->packed, t->packed + t->packed_size, &tokens) == t->packed + t->packed_size) {
            packed = t->packed;
            packed_size = t->packed_size;
        }
        const size_t size = QA_RESULT_RECORD_HEADER + packed_size + text_length + 1;
        if (heap_before + size >= QA_RESULT_HEAP_LIMIT)
            return 1;   // the heap is full: the output counts, its passage is not kept
        result->records.resize(heap_before + size);
        put_int32(&result->records, heap_before, static_cast<int32_t>(result->first_record[output]));
        put_int32(&result->records, heap_before + 4, t->doc);
        put_int32(&result->records, heap_before + 8, t->passage1);
        put_int32(&result->records, heap_before + 12, t->passage2);
        put_int32(&result->records, heap_before + 16, ht->start);
        put_int32(&result->records, heap_before + 20, ht->end);
        put_int32(&result->records, heap_before + 24, t->passage3);
        char *at = result->records.data() + heap_before + QA_RESULT_RECORD_HEADER;
        std::memcpy(at, packed, packed_size);
        std::memcpy(at + packed_size, text, text_length + 1);
        result->first_record[output] = static_cast<uint32_t>(heap_before);
    } catch (const std::bad_alloc &) {
        result->records.resize(heap_before);
        return 0;
    }
    return 1;
}

int get_passage_record_qa_result(const qa_result *result, uint32_t offset, qa_passage_record *out)
{
    const std::string &heap = result->records;
    if (offset >= heap.size() || heap.size() - offset < QA_RESULT_RECORD_HEADER + 1)
        return 0;
    out->next = static_cast<uint32_t>(get_int32(heap, offset));
    out->doc = get_int32(heap, offset + 4);
    out->passage1 = get_int32(heap, offset + 8);
    out->passage2 = get_int32(heap, offset + 12);
    out->start = get_int32(heap, offset + 16);
    out->end = get_int32(heap, offset + 20);
    out->passage3 = get_int32(heap, offset + 24);
    const auto *begin = reinterpret_cast<const unsigned char *>(heap.data());
    const unsigned char *end = begin + heap.size();
    const unsigned char *p = begin + offset + QA_RESULT_RECORD_HEADER;
    try {
        const unsigned char *after = unpack_tokens(p, end, &out->tokens);
        if (after == nullptr)
            return 0;
        const auto *nul = static_cast<const unsigned char *>(std::memchr(after, 0, size_t(end - after)));
        if (nul == nullptr)
            return 0;
        out->text.assign(reinterpret_cast<const char *>(after), size_t(nul - after));
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}

uint32_t get_records_qa_result(const qa_result *result, uint32_t output, std::vector<uint32_t> *out)
{
    out->clear();
    if (output >= result->first_record.size())
        return 0;
    // Each record links to an older one, lower in the heap: the walk always ends.
    uint32_t at = result->first_record[output];
    while (at != QA_RESULT_NO_RECORD && at < result->records.size()) {
        try {
            out->push_back(at);
        } catch (const std::bad_alloc &) {
            break;
        }
        const auto next = static_cast<uint32_t>(get_int32(result->records, at));
        if (next != QA_RESULT_NO_RECORD && next >= at)
            break;
        at = next;
    }
    return static_cast<uint32_t>(out->size());
}
