// Fuzz targets of the Unicode tokenizer files (whichever kind a file holds, with the checksum
// switch on and off) and of the Chinese dictionary tokenizers: the spcmdic body and the
// cutting of arbitrary UCS-2 and UTF-8 text by both kinds.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcjk/chinese/c_mdic_utkzo.h"
#include "qvcjk/japanese/j_utkzo.h"
#include "qvcjk/korean/k_utkzo.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/c_mdic_utkzo_support.h"
#include "qvcjk/tests/chinese_utf8_support.h"
#include "qvcjk/tests/j_mdic_support.h"
#include "qvcjk/tests/k_utkzo_support.h"
#include "qvcjk/tests/thai_support.h"
#include "qvcjk/tests/vietnamese_support.h"
#include "qvcjk/thai/thai_utkzo.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvstd/checksum.h"
#include "qvstd/file_cookies.h"
#include "qvuni/u_tokenizer.h"

using qv_fuzz::bytes_written;
using qv_fuzz::file_written;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;

namespace {

// Each character here fits one 16-bit unit, so the array can be read as UCS-2 without surrogate
// pairs. The literal's closing zero unit ends the walk.
const char16_t kSample[] = u"ab-cd 12\u5317\u4EAC\u5927\u5B66\u65E5\u672C, \uB2E4\uB294 x";

// Every token of text; the walk ends within the text.
void tokenize(u_tokenizer_o *tokenizer, const uint16_t *text)
{
    // A tokenizer loaded from a file may have no token slot filled in; there is nothing to walk
    // then.
    if (tokenizer->slots.getToken == nullptr)
        return;
    utoken *token = get_token_u_tokenizer_o(tokenizer);
    if (token == nullptr)
        return;
    // The body is empty on purpose: reaching the end is the whole test, and no offsets are
    // compared.
    for (utoken *t = first_token_u_tokenizer_o(tokenizer, token, text); t != nullptr;
         t = next_token_u_tokenizer_o(tokenizer, token, text)) {
    }
    rm_token_u_tokenizer_o(tokenizer, token, 0);
}

void tokenize_utf8(u_tokenizer_o *tokenizer, const char *text)
{
    utoken *token = get_token_u_tokenizer_o(tokenizer);
    if (token == nullptr)
        return;
    // Unlike the UCS-2 walk, the next call is not given the text, so its place comes from the
    // first call, and the text has to stay alive until the loop ends.
    for (utoken *t = first_utf_token_u_tokenizer_o(tokenizer, token, text); t != nullptr;
         t = next_utf_token_u_tokenizer_o(tokenizer, token)) {
    }
    rm_token_u_tokenizer_o(tokenizer, token, 0);
}

// Built once: the English tokenizer and the dictionary are the same for every run.
u_tokenizer_o *shared(bool segmenting)
{
    // The first call builds both tokenizers, whichever one it asks for. They last as long as the
    // process, so callers must not release them.
    static u_tokenizer_o *sp = c_mdic_utkzo_support::spcmdic_tokenizer();
    static u_tokenizer_o *longest = c_mdic_utkzo_support::cmdic_tokenizer(true);
    return segmenting ? sp : longest;
}

u_tokenizer_o *japanese(bool segmenting)
{
    j_mdic *d = j_mdic_test::make_j_mdic({{u"\u65E5\u672C", u"n"}, {u"\u5927\u5B66", u"n"}});
    if (d == nullptr)
        return nullptr;
    if (!segmenting)
        return jmdic_to_u_tokenizer_o(d);
    // On this path the dictionary is released here once the tokenizer is built. The plain path
    // above returns straight from the conversion and leaves the dictionary alone.
    u_tokenizer_o *tk = spjmdic_to_u_tokenizer_o(d);
    rm_j_mdic(d);
    return tk;
}

u_tokenizer_o *thai()
{
    thai_utkzo *tk = thai_support::make_thai_utkzo({{u"\u0E01\u0E02", "2"}});
    return tk != nullptr ? init_u_tokenizer_o_thai(tk) : nullptr;
}

}   // namespace

QV_FUZZ_TARGET(u_tokenizer_file)
{
    qv_fuzz::quiet_errors();
    register_qvcjk_kinds();
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    qv_fuzz::TempFile file(s.data, s.size);
    if (!file.ok())
        return 0;
    // Choice 0 loads with verification and choice 1 without it, so that altered bytes can reach
    // the readers behind the checksum. The switch is global, which is why it is turned on again
    // right after the load.
    set_checksum(s.which == 0 ? 1 : 0);
    u_tokenizer_o *tokenizer = load_u_tokenizer_o(file.path());
    set_checksum(1);
    if (tokenizer != nullptr)
        tokenize(tokenizer, reinterpret_cast<const uint16_t *>(kSample));
    rm_u_tokenizer_o(tokenizer, 0);
    return 0;
}

QV_FUZZ_SEEDS(u_tokenizer_file)
{
    register_qvcjk_kinds();
    u_tokenizer_o *kinds[] = {
        c_mdic_utkzo_support::cmdic_tokenizer(),
        c_mdic_utkzo_support::spcmdic_tokenizer(),
        chinese_utf8_support::segmenter_of({{"\u65E5\u672C", "n"}}),
        japanese(false),
        japanese(true),
        k_utkzo_support::tokenizer_of(true),
        thai(),
        vietnamese_support::segmenter_of({{"ab", "N"}, {"1", "NUM"}}),
    };
    // The loop owns every tokenizer in the array: a null one is skipped, and the others are
    // released at the end of their round.
    for (u_tokenizer_o *tokenizer : kinds) {
        if (tokenizer == nullptr)
            continue;
        const std::string bytes =
            file_written([&](const char *path) { return save_u_tokenizer_o(path, tokenizer) == 1; });
        sink.add(selected(1, bytes));
        // The Korean builder names its files by a tag of their own, read by the same reader.
        if (tokenizer->type == static_cast<int32_t>(U_SEGMENTER_KOREAN) && bytes.size() >= 4) {
            // Only the first four bytes, the file's tag, are exchanged, in the machine's own byte
            // order. The size test above keeps substr(4) from throwing on a shorter file.
            const int32_t builder_tag = static_cast<int32_t>(SPKMDIC_TOKENIZER_FILE_TAG);
            std::string builder(reinterpret_cast<const char *>(&builder_tag), 4);
            sink.add(selected(1, builder + bytes.substr(4)));
        }
        // The same file stamped with its checksum, for the verifying load.
        const std::string stamped = file_written([&](const char *path) {
            FILE *out = fopen(path, "wb");
            if (out == nullptr)
                return false;
            const bool written = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
            // p_fclose stands first in the condition so that the file is closed even after a short
            // write. It must also be closed before the checksum is made, or buffered bytes could
            // be missing from the file being summed.
            if (p_fclose(out) != 0 || !written)
                return false;
            qv_make_checksum(path);
            return true;
        });
        sink.add(selected(0, stamped));
        rm_u_tokenizer_o(tokenizer, 0);
    }
}

QV_FUZZ_TARGET(spcmdic)
{
    qv_fuzz::quiet_errors();
    register_qvcjk_kinds();
    Selected s;
    if (!select_reader(data, size, 3, &s))
        return 0;
    if (s.which == 1) {
        // The extra unit is the terminator, and an odd last byte is dropped. Five bytes give three
        // units, of which two are filled and the third stays 0; an empty input gives a single zero
        // unit. Copying also avoids reading 16-bit units from an unaligned address.
        std::vector<uint16_t> units(s.size / 2 + 1, 0);
        memcpy(units.data(), s.data, s.size / 2 * 2);
        for (bool segmenting : {true, false})
            if (u_tokenizer_o *tokenizer = shared(segmenting); tokenizer != nullptr)
                tokenize(tokenizer, units.data());
        return 0;
    }
    if (s.which == 2) {
        const std::string text = qv_fuzz::text_of(s.data, s.size);
        for (bool segmenting : {true, false})
            if (u_tokenizer_o *tokenizer = shared(segmenting); tokenizer != nullptr)
                tokenize_utf8(tokenizer, text.c_str());
        return 0;
    }
    // Only the stream form exists for this body, so the path reader answers null. The walk ignores
    // the length it is handed and relies on the zero at the end of the sample.
    qv_fuzz::read_u_tokenizer(
        s, [](FILE *in) { return in != nullptr ? readO_spcmdic_tokenizer(in) : nullptr; },
        [](const char *) -> u_tokenizer_o * { return nullptr; }, kSample,
        [](u_tokenizer_o *tokenizer, const uint16_t *text, size_t) { tokenize(tokenizer, text); });
    return 0;
}

QV_FUZZ_SEEDS(spcmdic)
{
    register_qvcjk_kinds();
    for (bool english : {false, true}) {
        // These are fresh tokenizers, not the shared ones, so each is released after its body is
        // written.
        u_tokenizer_o *tokenizer = c_mdic_utkzo_support::spcmdic_tokenizer(english);
        if (tokenizer == nullptr)
            continue;
        sink.add(selected(0, bytes_written([&](FILE *f) { return writeO_spcmdic_tokenizer(f, tokenizer) == 1; })));
        rm_u_tokenizer_o(tokenizer, 0);
    }
    // Taking off 2 bytes leaves out the closing zero unit; the target adds its own.
    sink.add(selected(1, std::string(reinterpret_cast<const char *>(kSample), sizeof kSample - 2)));
    // The last two bytes begin a three-byte UTF-8 sequence that never finishes, so the walk meets
    // the terminator in the middle of a character.
    sink.add(selected(2, std::string("ab \u5317\u4EAC\u5927\u5B66 12\u65E5\u672C\xE6\x97")));
}
