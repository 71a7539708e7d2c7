// Fuzz target of the Japanese user dictionary's word list: arbitrary bytes as EUC-JP lines,
// each made a UCS-2 word line; every line written must be the word, one separator, the code
// and a line feed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcjk/japanese/j_user_dic.h"
#include "qvcjk/tests/j_user_dic_support.h"
#include "qvcl/chmap.h"
#include "qvstd/d_ustring.h"

namespace {

constexpr uint32_t kCode = 42;

// Built once: only read by the conversions.
const chmap *shared_map()
{
    static chmap *map = j_user_dic_test::user_dic_chmap();
    return map;
}

// The written lines, big-endian: each holds exactly one separator, followed by the code.
void check_written(const std::string &bytes)
{
    if (bytes.size() % 2 != 0)
        std::abort();
    std::u16string line;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) << 8 |
                                                static_cast<unsigned char>(bytes[i + 1]));
        if (unit != u'\n') {
            line.push_back(unit);
            continue;
        }
        const size_t at = line.find(J_USER_DIC_SEPARATOR);
        if (at == 0 || at == std::u16string::npos || line.substr(at) != u",42" ||
            line.find(J_USER_DIC_SEPARATOR, at + 1) != std::u16string::npos)
            std::abort();   // a word the automaton builder would misread
        line.clear();
    }
    if (!line.empty())
        std::abort();
}

}   // namespace

QV_FUZZ_TARGET(j_user_words)
{
    qv_fuzz::quiet_errors();
    const chmap *map = shared_map();
    if (map == nullptr)
        return 0;
    d_ustring *out = init_d_ustring(64);
    if (out != nullptr)
        (void)user_word_line_j_user_dic(out, reinterpret_cast<const char *>(data), size, kCode, map);
    free_d_ustring(out);
    FILE *in = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    char *written = nullptr;
    size_t length = 0;
    FILE *lines = open_memstream(&written, &length);
    if (in != nullptr && lines != nullptr) {
        uint32_t words = 0;
        if (write_user_words_j_user_dic(lines, in, kCode, map, &words) == 1) {
            fflush(lines);
            check_written(std::string(written, length));
        }
    }
    if (lines != nullptr)
        fclose(lines);
    free(written);
    if (in != nullptr)
        fclose(in);
    return 0;
}

QV_FUZZ_SEEDS(j_user_words)
{
    using namespace j_user_dic_test;
    sink.add(std::string(kYamadaTaro) + "\n" + kHanako + "\r\n\r\n" + kNihon + "\n");
    sink.add(std::string(kTokyo) + "\ra,b\n\xB2\n" + std::string(1, '\0') + "x\n" + kHanako);
}
