// The correspondence of key and canonical positions of a dictionary entry.
#include "qvqa/syndic/syndic_trans.h"

#include <cstring>
#include <new>

#include "qvqa/syndic/syndic.h"
#include "qvqa/syndic/syndic_parse.h"
#include "qvstd/pup_exception.h"

namespace {

// Fills one side of the entry with copies, so the caller's arrays need to last only for the call.
// For letters 5, 7, SYNDIC_END the length is 2, links and noise flags get two items, and the
// letters get three because the end mark is kept.
void copy_side(const int32_t *letters, const int32_t *links, const syndic *dic, int32_t *length,
               std::vector<int32_t> *out_letters, std::vector<int32_t> *out_links, std::vector<uint8_t> *out_noise)
{
    out_letters->clear();
    out_links->clear();
    out_noise->clear();
    int32_t n = 0;
    // A null letter array counts as an empty side: length 0 and a lone end mark.
    if (letters != nullptr)
        for (; letters[n] != SYNDIC_END; n++) {
            out_letters->push_back(letters[n]);
            out_links->push_back(links != nullptr ? links[n] : 0);
            out_noise->push_back(static_cast<uint8_t>(is_noise_letter_syndic(letters[n], dic)));
        }
    out_letters->push_back(SYNDIC_END);
    *length = n;
}

// Low byte first whatever the machine's own byte order, so 258 is stored as 2, 1, 0, 0. The shifts
// work on the unsigned value, which also carries negative numbers through unchanged.
void put_int32(std::vector<uint8_t> &out, int32_t v)
{
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// Inverse of put_int32; the caller must have checked that four bytes are there.
int32_t get_int32(const uint8_t *p)
{
    uint32_t u = 0;
    for (int i = 0; i < 4; i++)
        u |= static_cast<uint32_t>(p[i]) << (8 * i);
    return static_cast<int32_t>(u);
}

void write_side(FILE *file, int32_t side)
{
    if (side == SYNDIC_UNPAIRED)
        std::fputs("?", file);
    else if (side == SYNDIC_NOISE)
        std::fputs("E", file);
    else
        std::fprintf(file, "%d", side);
}

}  // namespace

syndic_trans *init_syndic_trans()
{
    syndic_trans *t = new (std::nothrow) syndic_trans();
    if (t == nullptr)
        QV_RAISE(QV_ERR_ERROR, "Out of memory.");
    return t;
}

void rm_syndic_trans(syndic_trans *t, int32_t owner)
{
    // A call with the wrong owner does nothing. With the right one, a count of 3 takes three
    // calls: 3 to 2, 2 to 1, then the delete; a new object starts at 0 and goes at the first call.
    if (t == nullptr || t->owner != owner)
        return;
    if (t->count > 1) {
        t->count--;
        return;
    }
    delete t;
}

// Keeps the letters, lengths, noise flags and text. unpack_syndic_trans clears through here, and
// apply_syndic_trans then still needs the letters that set_implicit_syndic_trans stored before.
void clear_syndic_trans(syndic_trans *t)
{
    t->is_explicit = 0;
    t->nb_pairs = 0;
    t->pairs.clear();
    t->key_links.clear();
    t->can_links.clear();
}

int set_implicit_syndic_trans(syndic_trans *t, const int32_t *key_letters, const int32_t *key_links,
                              const int32_t *can_letters, const int32_t *can_links, const char *text,
                              const syndic *dic)
{
    // Pairs of an earlier entry must go, and is_explicit must drop to 0, or
    // make_explicit_syndic_trans would return at once and keep them.
    clear_syndic_trans(t);
    copy_side(key_letters, key_links, dic, &t->key_length, &t->key_letters, &t->key_links, &t->key_noise);
    copy_side(can_letters, can_links, dic, &t->can_length, &t->can_letters, &t->can_links, &t->can_noise);
    t->text = text != nullptr ? text : "";
    t->is_explicit = 0;
    return 1;
}

// Pairs each canonical position with the lowest free key position that has the same letter and
// link. Key 5 7 and canonical 7 5, all links 0, give (0, 1) and (1, 0).
int make_explicit_syndic_trans(syndic_trans *t, const syndic *, syndic_engine *)
{
    if (t->is_explicit)
        return 1;
    t->pairs.clear();
    // Marks used key positions, so a repeated word is paired once per occurrence: canonical 5 5
    // against key 5 pairs position 0 and leaves position 1 without a partner.
    std::vector<uint8_t> taken(static_cast<size_t>(t->key_length), 0);
    int32_t number = 0;
    int32_t a_min = -1, a_max = -1, b_min = -1, b_max = -1;
    auto add = [&](int32_t can_side, int32_t key_side) {
        t->pairs.push_back(can_side);
        t->pairs.push_back(key_side);
        return number++;
    };
    // Adds exactly one pair per canonical position, so pair c belongs to position c; leftover key
    // positions are numbered after these.
    for (int32_t c = 0; c < t->can_length; c++) {
        int32_t found = -1;
        for (int32_t k = 0; k < t->key_length && found < 0; k++)
            if (!taken[k] && t->key_letters[k] == t->can_letters[c] && t->key_links[k] == t->can_links[c])
                found = k;
        if (found >= 0) {
            add(c, found);
            taken[found] = 1;
        } else if (t->can_noise[c]) {
            add(c, SYNDIC_NOISE);
        } else {
            // a_min and a_max are the first and last unpaired pair numbers. Canonical 3 5 4
            // against key 5, no noise words, gives 0 and 2, so pair 1 changes from (1, 0) to (1,
            // unpaired) below.
            int32_t n = add(c, SYNDIC_UNPAIRED);
            if (a_min < 0)
                a_min = n;
            a_max = n;
        }
    }
    for (int32_t k = 0; k < t->key_length; k++) {
        if (taken[k])
            continue;
        if (t->key_noise[k]) {
            add(SYNDIC_NOISE, k);
        } else {
            int32_t n = add(SYNDIC_UNPAIRED, k);
            if (b_min < 0)
                b_min = n;
            b_max = n;
        }
        taken[k] = 1;
    }
    t->nb_pairs = number;
    t->is_explicit = 1;
    // Unpaired words between the first and last unpaired one lose their partner too, so a
    // restatement never splices a word into the middle of an unmatched stretch.
    for (int32_t i = a_min + 1; a_min >= 0 && i < a_max; i++)
        t->pairs[2 * i + 1] = SYNDIC_UNPAIRED;
    // The range runs over pair numbers, so a noise pair lying between two unpaired key words
    // becomes unpaired as well.
    for (int32_t i = b_min + 1; b_min >= 0 && i < b_max; i++)
        t->pairs[2 * i] = SYNDIC_UNPAIRED;
    return 1;
}

int32_t pack_syndic_trans(std::vector<uint8_t> &out, syndic_trans *t, const syndic *dic, syndic_engine *engine)
{
    // Only explicit pairs can be packed, so an implicit object is changed here. Three pairs take 4
    // + 3 * 8 = 28 bytes.
    make_explicit_syndic_trans(t, dic, engine);
    size_t before = out.size();
    put_int32(out, t->nb_pairs);
    for (int32_t v : t->pairs)
        put_int32(out, v);
    return static_cast<int32_t>(out.size() - before);
}

int32_t unpack_syndic_trans(syndic_trans *t, const uint8_t *data, size_t size, const syndic *, syndic_engine *)
{
    clear_syndic_trans(t);
    if (size < 4)
        return 0;
    int32_t m = get_int32(data);
    // The product is taken in 64 bits so that a huge count cannot wrap past the test. With 20
    // bytes available, two pairs fit (16 <= 16) and three do not (24 > 16).
    if (m < 0 || static_cast<uint64_t>(m) * 8 > size - 4)
        return 0;
    t->pairs.resize(static_cast<size_t>(m) * 2);
    for (int32_t i = 0; i < 2 * m; i++)
        t->pairs[i] = get_int32(data + 4 + 4 * static_cast<size_t>(i));
    t->nb_pairs = m;
    t->is_explicit = 1;
    return 4 + 8 * m;
}

void apply_syndic_trans(syndic_parse *dst, const syndic_parse *src, const syndic_trans *t, int direction,
                        const syndic *, syndic_engine *)
{
    // dst is emptied before src is read, so the two must be different objects.
    clear_syndic_parse(dst);
    int32_t length = direction == 1 ? t->can_length : t->key_length;
    const std::vector<int32_t> &target_letters = direction == 1 ? t->can_letters : t->key_letters;
    // Gives every target position its letter first, so one that no usable pair names still has a
    // column.
    for (int32_t c = 0; c < length; c++)
        set_column_at_syndic_parse(dst, c, target_letters[c], 0, nullptr, 0, 0);
    for (int32_t i = 0; i < t->nb_pairs; i++) {
        // Each pair holds the canonical side first; the direction decides which half is written
        // and which is read.
        int32_t target = t->pairs[2 * i + (direction == 1 ? 0 : 1)];
        int32_t source = t->pairs[2 * i + (direction == 1 ? 1 : 0)];
        // A stored pair may name a position the letters do not reach: drop it rather than write past them.
        if (target < 0 || target >= length)
            continue;
        int32_t letter = target_letters[target];
        if (source == SYNDIC_UNPAIRED)
            set_column_at_syndic_parse(dst, target, letter, 0, nullptr, 1, 0);
        else if (source == SYNDIC_NOISE)
            set_column_at_syndic_parse(dst, target, letter, 0, nullptr, 0, 1);
        else if (source >= 0 && source < src->nb_columns)
            cp_column_at_syndic_parse(dst, target, letter, src, source);
    }
}

void display_syndic_trans(FILE *file, const syndic_trans *t, const syndic *, syndic_engine *)
{
    if (!t->is_explicit) {
        QV_RAISE_AT("VXQV.qvqa.syndic.syndic_trans", __LINE__, "display_syndic_trans",
                    "Cannot display non-formal transformations\n");
        return;
    }
    std::fprintf(file, "TRANSFORMATION: %d MAPPINGS.\n", t->nb_pairs);
    for (int32_t i = 0; i < t->nb_pairs; i++) {
        if (i > 0)
            std::fputs(" ", file);
        std::fputs("<", file);
        write_side(file, t->pairs[2 * i]);
        std::fputs(",", file);
        write_side(file, t->pairs[2 * i + 1]);
        std::fputs(">", file);
    }
    std::fputs("\n", file);
}
