// byte_pair_stats: counting the byte pairs of a corpus and writing their shares with the
// code points of a Unicode class line.
#include "qvcharlang/byte_pair_stats.h"

#include "qvcharlang/class_line.h"
#include "qvcharlang/uni_alph.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"

static inline bool is_double_byte_pair(unsigned first, unsigned second)
{
    return first >= BYTE_PAIR_DOUBLE_LOW && second > BYTE_PAIR_DOUBLE_LOW && first != 255 && second != 255;
}

// Line layout: "%3d %3d " F G, "%s %s " their code points, "%2.2f " the share in percent,
// "(%10d/%10d)" count and divisor, then "\n" or, for the double-byte lines, "#\n".
static int write_pair_line(FILE *out, const class_line &classes, unsigned first, unsigned second, uint64_t count,
                           uint64_t divisor, const char *end)
{
    char high[5], low[5];
    return fprintf(out, "%3d %3d %s %s %2.2f (%10d/%10d)%s", first, second,
                   short_to_hexstring(high, classes.codes[first]), short_to_hexstring(low, classes.codes[second]),
                   double(count) * 100.0 / double(divisor), static_cast<int>(count), static_cast<int>(divisor),
                   end) >= 0;
}

int create_unicode_bigram(FILE *out, d_string *result, const char *text, uint64_t length, const char *uclass_path)
{
    if (out == nullptr || (text == nullptr && length != 0))
        return 0;
    if (result != nullptr && !d_string_adapt_size(result, length))
        return 0;
    class_line classes;
    if (!load_class_line(&classes, uclass_path, 1))
        return 0;
    uint64_t *pairs = static_cast<uint64_t *>(qv_alloc0(2 * 65536 * sizeof(uint64_t)));
    if (pairs == nullptr)
        return 0;
    uint64_t *double_pairs = pairs + 65536;
    // The text framed by a 0 byte at each end, and one more (0, 0): the counts add up to the divisor.
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
    unsigned previous = 0;
    uint64_t double_total = 0;
    for (uint64_t i = 0; i < length; i++) {
        pairs[previous * 256 + bytes[i]]++;
        if (i > 0 && is_double_byte_pair(previous, bytes[i])) {
            double_pairs[previous * 256 + bytes[i]]++;
            double_total++;
        }
        previous = bytes[i];
    }
    pairs[previous * 256]++;
    pairs[0]++;
    const uint64_t divisor = length + 2;
    int ok = 1;
    for (unsigned f = 0; ok && f < 256; f++)
        for (unsigned g = 0; ok && g < 256; g++)
            ok = write_pair_line(out, classes, f, g, pairs[f * 256 + g], divisor, "\n");
    for (unsigned f = 0; ok && f < 256; f++)
        for (unsigned g = 0; ok && g < 256; g++)
            if (double_pairs[f * 256 + g] != 0)
                ok = write_pair_line(out, classes, f, g, double_pairs[f * 256 + g], double_total, "#\n");
    qv_free(pairs);
    if (!ok || fflush(out) != 0 || ferror(out)) {
        QV_RAISE(QV_ERR_ERROR, "Unable to write the statistics.");
        return 0;
    }
    return 1;
}
