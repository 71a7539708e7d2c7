// Fuzz target of the Thai dictionary builder's reader: the length check over a numbered
// 16-bit list, seeded by lines the builder writes.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcjk/thai/thai_build.h"
#include "qvstd/d_strings.h"
#include "qvstd/file_cookies.h"

namespace {

std::string be16(const std::u16string &text)
{
    std::string out;
    for (char16_t c : text) {
        out.push_back(static_cast<char>(c >> 8));
        out.push_back(static_cast<char>(c & 0xFF));
    }
    return out;
}

}  // namespace

QV_FUZZ_TARGET(thai_dicnum_lines)
{
    qv_fuzz::quiet_errors();
    d_strings *infos = init_d_strings(4);
    if (infos == nullptr)
        return 0;
    d_strings_add_str(infos, "2/3");
    d_strings_add_str(infos, "4");
    d_strings_add_str(infos, "1/x");
    FILE *in = tmpfile();
    FILE *out = fopen("/dev/null", "wb");
    if (in != nullptr && out != nullptr && fwrite(data, 1, size, in) == size) {
        rewind(in);
        check_lengths_thai_build(in, out, infos);
    }
    if (in != nullptr)
        p_fclose(in);
    if (out != nullptr)
        p_fclose(out);
    rm_d_strings(infos, 0);
    return 0;
}

QV_FUZZ_SEEDS(thai_dicnum_lines)
{
    sink.add(be16(u"กขคงจ,0\nกขค,1\nกขคงจ,0\nกขคง,1\n"));
    sink.add(be16(u"กขคง,2\nกขค\n"));
    sink.add(be16(u"\uFEFFกขคง,1x\r\n,0\n"));
}
