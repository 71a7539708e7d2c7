// Info data, info coders and the scans that make their codes: string infos byte by byte
// through one Huffman code, percentage infos as category / percentage pairs.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qvcl/classifier.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvzp/bit_vector.h"
#include "qvzp/gamma_delta.h"
#include "qvzp/hf_ascii.h"
#include "qvcl/text_lines.h"

namespace {

using qvcl_detail::bits_for;
using qvcl_detail::Lines;

constexpr uint32_t kPercentBits = 7;   // floor(log2(100)) + 1
constexpr uint32_t kMaxPercent = 100;

// One pair of a percentage list: the category up to '-', the percentage up to ',' or the end.
struct Pair {
    uint32_t category;
    uint32_t percent;   // clamped to 100
};

// Splits a percentage list; false at a pair without '-' (pairs before it are kept). The scan
// (strict) wants digits before the '-' and reports percentages above 100; the encoder takes
// anything up to it; a comparison reports nothing.
enum class Report { none, encoder, scan };
bool split_pairs(const char *info, std::vector<Pair> &pairs, Report report, const char *line)
{
    pairs.clear();
    const char *p = info;
    // An empty text ends here with no pairs and counts as well formed, and so does a trailing
    // comma: "12-40," yields one pair and stops.
    while (*p != 0) {
        const char *dash = p;
        if (report == Report::scan)
            while (*dash >= '0' && *dash <= '9')
                dash++;
        else
            while (*dash != 0 && *dash != '-' && *dash != ',')
                dash++;
        if (*dash != '-') {
            if (report == Report::scan)
                QV_RAISE(QV_ERR_ERROR, "The line %s is of incorrect syntax.\n", line);
            else if (report == Report::encoder)
                QV_RAISE(QV_ERR_ERROR, "Incorrect syntax in line %s.\n", line);
            return false;
        }
        // Each number ends at the first character that is no digit, so the text needs no cutting.
        // For "12-40,7-130" the first round takes 12 and 40, the second 7 and 130, which is then
        // clamped to 100.
        Pair pair{static_cast<uint32_t>(strtoul(p, nullptr, 10)), 0};
        const char *percent = dash + 1;
        const char *end = strchr(percent, ',');
        pair.percent = static_cast<uint32_t>(strtol(percent, nullptr, 10));
        // Clamping keeps the percentage inside the 256 counters of the scan and within the 7 bits
        // of the plain coding. As the value is unsigned by now, a negative number counts as large
        // and also becomes 100.
        if (pair.percent > kMaxPercent) {
            if (report == Report::scan)
                QV_RAISE(QV_ERR_ERROR, "The line %s uses a percentage greater than 100: %d..\n", line,
                         static_cast<int>(pair.percent));
            pair.percent = kMaxPercent;
        }
        pairs.push_back(pair);
        if (end == nullptr)
            break;
        p = end + 1;
    }
    return true;
}

// Pairs stored at position, decoded without passing the vector's end; false when the data
// ends before the terminator.
bool decode_pairs(std::vector<Pair> *out, dl_tab *table, const bit_vector *bv, uint32_t position,
                  const info_data_for_percent_cl *data, uint32_t *count)
{
    const uint64_t bits = 8ull * bv->byte_size;
    const uint32_t width = data->category_width;
    uint32_t n = 0;
    for (;;) {
        // The 64-bit sum cannot wrap for a position near the top of 32 bits, so a position that
        // far out fails the test instead of coming round to the start.
        if (width == 0 || width > 32 || position + static_cast<uint64_t>(width) > bits)
            return false;
        const uint32_t category = decode_ulong_binary_bv(bv, position, width);
        position += width;
        if (category == data->terminator)
            break;
        uint32_t percent = 0;
        // Huffman percentages need both the flag and the code. The encoder tests the same two, and
        // the tests must stay alike or the position runs out of step.
        if (data->huffman != 0 && data->code != nullptr) {
            uint32_t used = 0;
            percent = decode_bv_hf_ascii(data->code, bv, position, &used);
            position += used;
        } else {
            if (position + static_cast<uint64_t>(kPercentBits) > bits)
                return false;
            percent = decode_ulong_binary_bv(bv, position, kPercentBits);
            position += kPercentBits;
        }
        if (out != nullptr)
            out->push_back({category, percent});
        if (table != nullptr) {
            // Pair n lands in slots 2n and 2n + 1. Two pairs, (12, 40) and (7, 100), fill slots 0
            // to 3, and slot 4 then takes PERCENT_PAIRS_END.
            set_at_dl_tab(table, 2 * n, static_cast<int32_t>(category));
            set_at_dl_tab(table, 2 * n + 1, static_cast<int32_t>(percent));
        }
        n++;
    }
    if (table != nullptr)
        set_at_dl_tab(table, 2 * n, PERCENT_PAIRS_END);
    *count = n;
    return true;
}

// In these four adapters self is the coder record itself, as new_coder and relocated_coder store
// it, and its data leads to the code and the widths.
uint32_t encode_string_coder(void *self, bit_vector *bv, uint32_t position, const char *info)
{
    return encode_info_bv_string(bv, position, info, static_cast<hufhash_disc_string *>(self)->data);
}
int equal_string_coder(void *self, const bit_vector *bv, uint32_t position, const char *info)
{
    return isinfo_equal_string(bv, position, info, static_cast<hufhash_disc_string *>(self)->data);
}
uint32_t encode_percent_coder(void *self, bit_vector *bv, uint32_t position, const char *info)
{
    return encode_info_bv_pcl(bv, position, info, static_cast<hufhash_disc_percent_cl *>(self)->data);
}
int equal_percent_coder(void *self, const bit_vector *bv, uint32_t position, const char *info)
{
    return isinfo_equal_pcl(bv, position, info, static_cast<hufhash_disc_percent_cl *>(self)->data);
}

}  // namespace

// ---------------------------------------------------------------- life cycle

info_data_for_string *init_info_data_for_string(hf_ascii *code)
{
    // The record takes over code once it is made. After null the code still belongs to the caller,
    // which is why the scan and the file reader free it themselves.
    auto *data = static_cast<info_data_for_string *>(qv_alloc0(sizeof(info_data_for_string)));
    if (data != nullptr)
        data->code = code;
    return data;
}

info_data_for_percent_cl *init_info_data_for_percent_cl()
{
    auto *data = static_cast<info_data_for_percent_cl *>(qv_alloc0(sizeof(info_data_for_percent_cl)));
    if (data == nullptr)
        return nullptr;
    data->category_width = 1;
    data->scratch = init_d_string(100);
    if (data->scratch == nullptr) {
        qv_free(data);
        return nullptr;
    }
    return data;
}

void rm_info_data_for_string(info_data_for_string *data, int32_t owner)
{
    if (data == nullptr)
        return;
    // While more than one use is left, a caller naming the record's owner gives one back and
    // another owner changes nothing. At a count of 1 or 0 the record goes whatever owner is
    // passed.
    if (data->count > 1) {
        if (owner == data->owner)
            data->count--;
        return;
    }
    free_hf_ascii(data->code);
    qv_free(data);
}

void rm_info_data_for_percent_cl(info_data_for_percent_cl *data, int32_t owner)
{
    if (data == nullptr)
        return;
    if (data->count > 1) {
        if (owner == data->owner)
            data->count--;
        return;
    }
    free_hf_ascii(data->code);
    free_d_string(data->scratch);
    qv_free(data);
}

namespace {

// A coder over its data, which it holds by one more use.
template <typename Coder, typename Data, typename Encode, typename Equal>
Coder *new_coder(Data *data, Encode encode, Equal equal)
{
    if (QV_FAILED(data != nullptr))
        return nullptr;
    auto *coder = static_cast<Coder *>(qv_alloc0(sizeof(Coder)));
    if (coder == nullptr)
        return nullptr;
    // The third member points back at this record, so a coder must stay where it was allocated; a
    // byte copy would still hand the old record to the functions.
    coder->coder = {encode, equal, coder};
    coder->data = data;
    // Data read by read_part starts with one use for the classifier, so this makes two, and
    // dropping the coder leaves the classifier's own.
    data->count++;
    return coder;
}

// Gives back one use of the coder; the last frees it and its use of the data.
template <typename Coder, typename FreeData>
void drop_coder(Coder *coder, int32_t owner, FreeData free_data)
{
    if (coder == nullptr)
        return;
    if (coder->count > 1) {
        if (owner == coder->owner)
            coder->count--;
        return;
    }
    free_data(coder->data, owner);
    qv_free(coder);
}

}  // namespace

hufhash_disc_string *init_hufhash_disc_string(info_data_for_string *data)
{
    return new_coder<hufhash_disc_string>(data, encode_string_coder, equal_string_coder);
}

hufhash_disc_percent_cl *init_hufhash_disc_percent_cl(info_data_for_percent_cl *data)
{
    return new_coder<hufhash_disc_percent_cl>(data, encode_percent_coder, equal_percent_coder);
}

namespace {

// A relocated classifier's coder: made in the region, owned by it, over the relocated data.
template <typename Coder, typename Data, typename Encode, typename Equal>
Coder *relocated_coder(Data *data, plmr *region, Encode encode, Equal equal)
{
    auto *coder = static_cast<Coder *>(image_copy_alloc(region, 1, sizeof(Coder)));
    if (coder == nullptr)
        return nullptr;
    // Unlike new_coder this takes no use of the data: release_relocated_parts frees coder and data
    // separately, or leaves both to the region. An owner of -1 matches no caller that passes 0.
    coder->owner = -1;
    coder->coder = {encode, equal, coder};
    coder->data = data;
    return coder;
}

}  // namespace

hufhash_disc_string *relocated_hufhash_disc_string(info_data_for_string *data, plmr *region)
{
    return relocated_coder<hufhash_disc_string>(data, region, encode_string_coder, equal_string_coder);
}

hufhash_disc_percent_cl *relocated_hufhash_disc_percent_cl(info_data_for_percent_cl *data, plmr *region)
{
    return relocated_coder<hufhash_disc_percent_cl>(data, region, encode_percent_coder, equal_percent_coder);
}

void rm_hufhash_disc_string(hufhash_disc_string *coder, int32_t owner)
{
    drop_coder(coder, owner, rm_info_data_for_string);
}

void rm_hufhash_disc_percent_cl(hufhash_disc_percent_cl *coder, int32_t owner)
{
    drop_coder(coder, owner, rm_info_data_for_percent_cl);
}

// ---------------------------------------------------------------- scans

info_data_for_string *scan_info_in_filename_for_string(const char *path, char separator)
{
    FILE *file = fopen(path, "r");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path);
        return nullptr;
    }
    uint32_t counts[256] = {};
    {
        // The inner block destroys lines before fclose takes away the file it was given.
        Lines lines(file);
        while (lines.next()) {
            if (lines.line[0] == 0)
                continue;
            // An info is stored with its closing byte 0, so each non-empty line counts one, even a
            // line with no separator, whose info is empty.
            counts[0]++;
            // The info begins after the first separator; later ones belong to it. With ';' the
            // line "ab;cc;" adds 2 for 'c' and 1 for ';'. Bytes are taken as unsigned so that
            // those above 127 index the upper half of counts.
            if (const char *cut = strchr(lines.line, separator); cut != nullptr)
                for (const unsigned char *p = reinterpret_cast<const unsigned char *>(cut + 1); *p != 0; p++)
                    counts[*p]++;
        }
    }
    fclose(file);
    hf_ascii *code = make_hf_code_hf_ascii(counts);
    if (code == nullptr)
        return nullptr;
    info_data_for_string *data = init_info_data_for_string(code);
    if (data == nullptr)
        free_hf_ascii(code);
    return data;
}

info_data_for_percent_cl *scan_info_in_filename_for_percent_classifier(const char *path, char separator)
{
    FILE *file = fopen(path, "r");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.\n", path);
        return nullptr;
    }
    uint32_t counts[256] = {};
    uint32_t largest = 0;
    uint64_t pairs = 0;
    std::vector<Pair> split;
    {
        Lines lines(file);
        while (lines.next()) {
            const char *cut = strchr(lines.line, separator);
            if (cut == nullptr || cut[1] == 0)
                continue;
            split_pairs(cut + 1, split, Report::scan, lines.line);
            for (const Pair &pair : split) {
                largest = pair.category > largest ? pair.category : largest;
                counts[pair.percent]++;
                pairs++;
            }
        }
    }
    fclose(file);
    info_data_for_percent_cl *data = init_info_data_for_percent_cl();
    if (data == nullptr)
        return nullptr;
    hf_ascii *code = make_hf_code_hf_ascii(counts);
    if (code == nullptr) {
        rm_info_data_for_percent_cl(data, 0);
        return nullptr;
    }
    // Huffman codes are kept when they take fewer bits in total than 7 for each pair: for 1000
    // pairs, at most 6999 bits against 7000. On equality, or with no pairs at all, the plain form
    // wins.
    if (cost_encode_nb_hf_ascii(counts, code) < pairs * kPercentBits) {
        data->huffman = 1;
        data->code = code;
    } else {
        free_hf_ascii(code);
    }
    // One above the largest category marks the end of a list. With 12 as the largest the
    // terminator is 13, which needs 4 bits, and these also hold the categories from 0 to 12.
    data->terminator = largest + 1;
    data->category_width = bits_for(data->terminator);
    return data;
}

// ---------------------------------------------------------------- codings

uint32_t encode_info_bv_string(bit_vector *bv, uint32_t position, const char *info, const info_data_for_string *data)
{
    if (data->code == nullptr)
        return 0;
    uint32_t written = 0;
    // The loop codes the closing byte 0 too, which is what ends the info on decoding; an empty
    // info is thus the code of byte 0 alone.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(info);; p++) {
        const uint32_t bits = encode_bv_hf_ascii(bv, position + written, *p, data->code);
        if (bits == 0)
            return 0;
        written += bits;
        if (*p == 0)
            return written;
    }
}

namespace {

// Appends the info at position to out from offset at (its byte 0 not included); the bytes
// appended, or -1 when the data ends first.
int64_t append_info_string(d_string *out, uint64_t at, const bit_vector *bv, uint32_t position,
                           const info_data_for_string *data)
{
    const uint64_t bits = data->code != nullptr ? 8ull * bv->byte_size : 0;
    uint64_t n = 0;
    while (position < bits) {
        uint32_t used = 0;
        const unsigned char byte = decode_bv_hf_ascii(data->code, bv, position, &used);
        // A decode that used no bits would leave position unchanged and repeat for ever.
        if (used == 0)
            return -1;
        position += used;
        if (byte == 0)
            return static_cast<int64_t>(n);
        if (set_at_d_string(out, at + n, byte) == nullptr)
            return -1;
        n++;
    }
    return -1;
}

}  // namespace

int decode_info_bv_string(d_string *info, const bit_vector *bv, uint32_t position, const info_data_for_string *data)
{
    // The result is 1 even when the data ends early; info is then the empty string, because the
    // closing 0 goes to offset 0 over whatever was appended.
    const int64_t n = append_info_string(info, 0, bv, position, data);
    const uint64_t length = n < 0 ? 0 : static_cast<uint64_t>(n);
    set_at_d_string(info, length, 0);
    set_last_char_pos_d_string(info, length);
    return 1;
}

// Used by the pattern look-ups: infos one after the other, each followed by its byte 0.
int64_t append_info_bv_string(d_string *infos, uint64_t at, const bit_vector *bv, uint32_t position,
                              const info_data_for_string *data)
{
    int64_t n = append_info_string(infos, at, bv, position, data);
    // A failed info becomes an empty one. The result counts the closing 0: "abc" at offset 0 gives
    // 4, the offset for the next info, and a failure gives 1.
    if (n < 0)
        n = 0;
    set_at_d_string(infos, at + static_cast<uint64_t>(n), 0);
    return n + 1;
}

int isinfo_equal_string(const bit_vector *bv, uint32_t position, const char *info, const info_data_for_string *data)
{
    const uint64_t bits = data->code != nullptr ? 8ull * bv->byte_size : 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(info);; p++) {
        if (position >= bits)
            return 0;
        uint32_t used = 0;
        const unsigned char byte = decode_bv_hf_ascii(data->code, bv, position, &used);
        position += used;
        // Stored and wanted bytes are compared one by one up to the first difference. As the
        // closing 0 is compared too, "ab" and "abc" part at the third byte.
        if (byte != *p || used == 0)
            return 0;
        if (byte == 0)
            return 1;
    }
}

uint32_t encode_info_bv_pcl(bit_vector *bv, uint32_t position, const char *info, info_data_for_percent_cl *data)
{
    std::vector<Pair> pairs;
    data->busy = 1;
    // A malformed list is reported, but the pairs before the fault are still encoded: "12-40,x" is
    // stored as 12-40 alone.
    split_pairs(info, pairs, Report::encoder, info);
    const uint32_t width = data->category_width;
    uint32_t written = 0;
    bool ok = true;
    for (const Pair &pair : pairs) {
        ok = encode_ulong_binary_bv(bv, position + written, width, pair.category) != 0;
        written += width;
        uint32_t bits = 0;
        if (ok && data->huffman != 0 && data->code != nullptr)
            bits = encode_bv_hf_ascii(bv, position + written, static_cast<unsigned char>(pair.percent), data->code);
        else if (ok)
            bits = encode_ulong_binary_bv(bv, position + written, kPercentBits, pair.percent);
        ok = ok && bits != 0;
        written += bits;
        if (!ok)
            break;
    }
    // The terminator also closes an empty list, which then takes width bits. With width 4 and
    // plain percentages "12-40,7-100" takes 2 * (4 + 7) + 4 = 26 bits.
    ok = ok && encode_ulong_binary_bv(bv, position + written, width, data->terminator) != 0;
    written += width;
    data->busy = 0;
    return ok ? written : 0;
}

uint32_t decode_info_bv_pcl(dl_tab *table, const bit_vector *bv, uint32_t position,
                            const info_data_for_percent_cl *data)
{
    uint32_t n = 0;
    // Pairs decoded before the failure may already be in the table, so slot 0 is overwritten to
    // make it read as empty. A return of 0 therefore stands for an empty list and a failed one
    // alike.
    if (!decode_pairs(nullptr, table, bv, position, data, &n)) {
        set_at_dl_tab(table, 0, PERCENT_PAIRS_END);
        return 0;
    }
    return n;
}

int isinfo_equal_pcl(const bit_vector *bv, uint32_t position, const char *info, const info_data_for_percent_cl *data)
{
    std::vector<Pair> stored, text;
    uint32_t n = 0;
    if (!decode_pairs(&stored, nullptr, bv, position, data, &n))
        return 0;
    // Only compared: a malformed text is simply different, never reported twice.
    const bool parsed = split_pairs(info, text, Report::none, info);
    if (!parsed || stored.size() != text.size())
        return 0;
    // The order of the pairs counts: "7-20,12-40" differs from "12-40,7-20". The text was clamped
    // on splitting, so a 130 in it matches a stored 100.
    for (size_t i = 0; i < text.size(); i++)
        if (stored[i].category != text[i].category || stored[i].percent != text[i].percent)
            return 0;
    return 1;
}
