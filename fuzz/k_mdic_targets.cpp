// The Korean dictionary's reader over outside bytes, in all four versions: whatever reads is
// analysed, decomposed, lemmatised and written out again, so a label index, a state or a
// stem code it let through unchecked would show.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvcjk/korean/k_mdic.h"
#include "qvcjk/korean/k_mdic_analysis.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/k_mdic_support.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"

using qv_fuzz::bytes_written;
using qv_fuzz::le32;
using qv_fuzz::MemFile;

namespace {

k_mdic_test::dic_lists seed_lists()
{
    k_mdic_test::dic_lists s;
    s.labels = {{"NN", {u"학교", u"학", u"아버지", u"아버"}}, {"JK", {u"에", u"가", u"지가"}}, {"VP", {u"먹었다"}}};
    s.pattern = {3, {1, 2}, {{0, "NN", 1}, {1, "NN", 1}, {1, "JK", 2}, {0, "VP", 2}}, {}};
    s.verbs = {{u"먹었다", u"먹다"}};
    return s;
}

void use_dictionary(const k_mdic *d)
{
    static const char16_t *const kTokens[] = {u"", u"학교에", u"아버지가", u"먹었다", u"학학학학학학학학"};
    d_ustring *text = init_d_ustring(16);
    d_ustring *out = init_d_ustring(16);
    dl_tab *labels = init_dl_tab(4);
    dl_tab *positions = init_dl_tab(4);
    dl_tab *pieces = init_dl_tab(4);
    if (text != nullptr && out != nullptr && labels != nullptr && positions != nullptr && pieces != nullptr) {
        for (const char16_t *token : kTokens) {
            const auto *t = reinterpret_cast<const uint16_t *>(token);
            analyze_token_k_mdic(text, labels, positions, t, d, 0);
            analyze_token_k_mdic(text, labels, positions, t, d, 1);
            unambiguous_decompose_kmdic(pieces, t, d, text, labels, positions);
            lemmatize_token_k_mdic(out, t, d);
        }
    }
    free_dl_tab(pieces);
    free_dl_tab(positions);
    free_dl_tab(labels);
    free_d_ustring(out);
    free_d_ustring(text);
    if (FILE *sink = tmpfile()) {
        write_k_mdic(sink, d);
        p_fclose(sink);
    }
}

// A version-n body: the newest one of a dictionary without tokenizer, stems or frequencies,
// cut after the items the version holds.
std::string older(const std::string &v4, int32_t version)
{
    static const size_t cut[] = {0, 16, 12, 4, 0};
    std::string bytes = v4.substr(0, v4.size() - cut[version]);
    bytes.replace(4, 4, le32(version));
    return bytes;
}

}  // namespace

// Input: a dictionary body of any version (type, version, items).
QV_FUZZ_TARGET(k_mdic)
{
    register_qvcjk_kinds();
    MemFile in(data, size);
    k_mdic *d = read_k_mdic(in.get());
    if (d != nullptr)
        use_dictionary(d);
    rm_k_mdic(d);
    return 0;
}

QV_FUZZ_SEEDS(k_mdic)
{
    register_qvcjk_kinds();
    k_mdic_test::dic_lists s = seed_lists();
    s.frequencies = {{u"아버지", 5}, {u"가", 1}};
    k_mdic *d = k_mdic_test::make_k_mdic(s);
    if (d != nullptr)
        sink.add(bytes_written([&](FILE *f) { return write_k_mdic(f, d) == 1; }));
    rm_k_mdic(d);
    s = seed_lists();
    s.verbs.clear();
    d = k_mdic_test::make_k_mdic(s);
    if (d == nullptr)
        return;
    const std::string v4 = bytes_written([&](FILE *f) { return write_k_mdic(f, d) == 1; });
    for (int32_t version = 1; version <= 4; version++)
        sink.add(older(v4, version));
    rm_k_mdic(d);
}
