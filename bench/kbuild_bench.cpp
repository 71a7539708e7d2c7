// Build time of the Korean dictionary tokenizer file over hunspell-ko's whole word list
// (/usr/share/hunspell/ko_KR.dic), split as the test support splits it: nouns NN, a fixed
// list of particles JK, and the words ending in 다 as verbs (two in three) and adjectives
// (one in three) with irregularity classes guessed from their last stem syllable, joined to
// a generated ending list. The build runs in a private working directory. No Debian package
// compiles this format, so the figures are time and words per second; hunspell's own loading
// of ko_KR (affixes and dictionary) is timed beside it as a rough scale only, not the same
// work. After the build a sample of the words and generated forms is analysed back.
#include <benchmark/benchmark.h>
#include <hunspell/hunspell.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "qvcjk/korean/hangul.h"
#include "qvcjk/korean/k_mdic_build.h"
#include "qvcjk/korean/k_utkzo.h"
#include "qvcjk/korean/k_verb_forms.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/k_mdic_support.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_ustring.h"
#include "qvstd/file_cookies.h"
#include "qvstd/temp_files.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvuni/u_tokenizer.h"

namespace {

const char kDic[] = "/usr/share/hunspell/ko_KR.dic";
const char kAff[] = "/usr/share/hunspell/ko_KR.aff";
constexpr size_t kSampleStep = 97;

const std::vector<std::u16string> kVerbEndings = {
    u"아\\PV1 \\PV3", u"어\\PV2 \\PV4", u"고\\PV1 \\PV2 \\PV3 \\PV4", u"니\\PV3 \\PV4 \\PV6",
    u"았다\\PV1 \\PV3", u"었다\\PV2 \\PV4", u"서\\PV1 \\PV2", u"러\\PV7", u"래\\PV8", u"애\\PV5",
    u"으면\\PV3 \\PV4", u"\u3142니다\\PV1 \\PV2", u"지만\\PV1 \\PV2 \\PV3 \\PV4"};
const std::vector<std::u16string> kAdjectiveEndings = {
    u"아\\PV1 \\PV3", u"어\\PV2 \\PV4", u"고\\PV1 \\PV2 \\PV3 \\PV4", u"니\\PV3 \\PV4 \\PV6",
    u"\u3134\\PV1 \\PV2", u"은\\PV3 \\PV4", u"지만\\PV1 \\PV2 \\PV3 \\PV4"};

// An irregularity tag guessed from the syllable before 다: the classes of the common
// irregular stems (ㅅ, ㄷ, ㄹ finals, the vowel ㅡ, 하, ㅎ final, 르).
std::u16string tagged(const std::u16string &word)
{
    const char16_t last = word[word.size() - 2];
    const uint32_t index = static_cast<uint32_t>(last - HANGUL_SYLLABLE_BASE);
    const uint32_t vowel = index / 28 % 21;
    const uint32_t final_consonant = index % 28;
    const char *tag = last == u'하' ? " IR5" : last == u'르' && word.size() > 2 ? " IR7"
                      : final_consonant == 19                                 ? " IR1"
                      : final_consonant == 7                                  ? " IR2"
                      : final_consonant == 8                                  ? " IR3"
                      : final_consonant == 27                                 ? " IR6"
                      : final_consonant == 0 && vowel == 18                   ? " IR4"
                                                                              : "";
    std::u16string out = word;
    for (const char *c = tag; *c != 0; c++)
        out.push_back(static_cast<char16_t>(*c));
    return out;
}

std::string utf16be(const std::vector<std::u16string> &lines)
{
    std::string out;
    for (const std::u16string &line : lines)
        for (char16_t u : line + u"\n") {
            out.push_back(static_cast<char>(u >> 8));
            out.push_back(static_cast<char>(u & 0xFF));
        }
    return out;
}

bool write_file(const std::string &path, const std::string &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return p_fclose(f) == 0 && ok;
}

struct inputs {
    std::string dir;
    std::vector<std::u16string> nouns, particles, verbs, adjectives;
    size_t lines = 0;
};

// The lists written into a fresh private directory; an empty dir when the word list is absent.
inputs make_inputs()
{
    inputs in;
    const k_mdic_test::dic_lists lists = k_mdic_test::hunspell_korean_lists(kDic, SIZE_MAX);
    if (lists.labels.size() < 3 || lists.labels[0].words.empty())
        return in;
    in.nouns = lists.labels[0].words;
    in.particles = lists.labels[1].words;
    for (size_t i = 0; i < lists.labels[2].words.size(); i++)
        (i % 3 == 2 ? in.adjectives : in.verbs).push_back(tagged(lists.labels[2].words[i]));
    in.lines = in.nouns.size() + in.particles.size() + in.verbs.size() + in.adjectives.size();
    d_string *name = init_d_string(64);
    const char *made = name != nullptr ? qv_tempdir_in(nullptr, name) : nullptr;
    in.dir = made != nullptr ? made : "";
    free_d_string(name);
    if (in.dir.empty())
        return in;
    const bool ok = write_file(in.dir + "/nouns", utf16be(in.nouns)) &&
                    write_file(in.dir + "/particles", utf16be(in.particles)) &&
                    write_file(in.dir + "/verbs", utf16be(in.verbs)) &&
                    write_file(in.dir + "/adjectives", utf16be(in.adjectives)) &&
                    write_file(in.dir + "/verb_endings", utf16be(kVerbEndings)) &&
                    write_file(in.dir + "/adjective_endings", utf16be(kAdjectiveEndings)) &&
                    write_file(in.dir + "/pattern", "NN\nNN/JK\nNN/NN\nNN/NN/JK\nVP\nAD\n");
    if (!ok) {
        qv_remove_tempdir(in.dir.c_str());
        in.dir.clear();
    }
    return in;
}

// Of a sample of nouns and of the forms the generator makes from a sample of the verbs and
// adjectives: how many the tokenizer analyses (nouns) or lemmatises to their stem (forms).
std::pair<size_t, size_t> sample_check(const inputs &in, u_tokenizer_o *tokenizer)
{
    size_t tried = 0, found = 0;
    d_ustring *out = init_d_ustring(64);
    d_ustring *form = init_d_ustring(64);
    d_ustring *stem = init_d_ustring(64);
    d_ustring *ending = init_d_ustring(64);
    for (size_t i = 0; i < in.nouns.size(); i += kSampleStep) {
        tried++;
        found += morpho_analyze_segmented_token_kutkzo(out, reinterpret_cast<const uint16_t *>(in.nouns[i].c_str()),
                                                      tokenizer) == 0 &&
                 last_c_d_ustring(out) > 0;
    }
    const auto forms = [&](const std::vector<std::u16string> &stems, const std::vector<std::u16string> &endings,
                           const std::u16string &label) {
        for (size_t i = 0; i < stems.size(); i += kSampleStep) {
            strcpy_d_ustring(stem, reinterpret_cast<const uint16_t *>(stems[i].c_str()));
            const std::u16string lemma = stems[i].substr(0, stems[i].find(u' '));
            for (const std::u16string &e : endings) {
                strcpy_d_ustring(ending, reinterpret_cast<const uint16_t *>(e.c_str()));
                if (kor_combine_verb_part(form, stem, ending) == 0)
                    continue;
                tried++;
                const std::u16string text(reinterpret_cast<const char16_t *>(get_buff_d_ustring(form)),
                                          last_c_d_ustring(form));
                const int lemmatised = morpho_analyze_segmented_token_kutkzo(
                    out, reinterpret_cast<const uint16_t *>(text.c_str()), tokenizer);
                const std::u16string got(reinterpret_cast<const char16_t *>(get_buff_d_ustring(out)),
                                         last_c_d_ustring(out));
                // Hunspell lists some inflected forms as words of their own (nouns here): such a
                // form has analyses, one of them the form's class, instead of a lemma.
                found += lemmatised == 1 ? got.compare(0, lemma.size() + 1, lemma + u":") == 0
                                         : got.find(text + u":" + label) != std::u16string::npos;
                break;   // one form a stem
            }
        }
    };
    forms(in.verbs, kVerbEndings, u"VP");
    forms(in.adjectives, kAdjectiveEndings, u"AD");
    for (d_ustring *s : {out, form, stem, ending})
        free_d_ustring(s);
    return {tried, found};
}

double hunspell_load_seconds()
{
    FILE *aff = fopen(kAff, "rb");
    if (aff == nullptr)
        return -1;
    p_fclose(aff);
    const auto start = std::chrono::steady_clock::now();
    Hunhandle *h = Hunspell_create(kAff, kDic);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (h != nullptr)
        Hunspell_destroy(h);
    return seconds;
}

void BM_BuildKoreanTokenizerFile(benchmark::State &state)
{
    register_qvcjk_kinds();
    const inputs in = make_inputs();
    if (in.dir.empty()) {
        fprintf(stderr, "kbuild_bench: %s is missing or holds no words (Debian package hunspell-ko)\n", kDic);
        state.SkipWithError("hunspell-ko word list missing");
        return;
    }
    d_strings *lists = init_d_strings(256);
    d_strings *labels = init_d_strings(64);
    d_strings_add_str(lists, (in.dir + "/nouns").c_str());
    d_strings_add_str(lists, (in.dir + "/particles").c_str());
    d_strings_add_str(labels, "NN");
    d_strings_add_str(labels, "JK");
    const std::string out = in.dir + "/korean.utkzo";
    const std::string d = in.dir + "/";
    double seconds = 0;
    for (auto _ : state) {
        qv_test::QuietProgress quiet;
        const auto start = std::chrono::steady_clock::now();
        const int built = build_korean_utkzo(out.c_str(), lists, labels, 2, (d + "verbs").c_str(),
                                             (d + "verb_endings").c_str(), (d + "adjectives").c_str(),
                                             (d + "adjective_endings").c_str(), (d + "pattern").c_str(), nullptr,
                                             nullptr, nullptr);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (built != 1) {
            state.SkipWithError("build failed");
            break;
        }
    }
    u_tokenizer_o *tokenizer = load_u_tokenizer_o(out.c_str());
    std::pair<size_t, size_t> sample{0, 0};
    if (tokenizer != nullptr) {
        sample = sample_check(in, tokenizer);
        rm_u_tokenizer_o(tokenizer, 0);
    }
    const double hunspell = hunspell_load_seconds();
    printf("korean tokenizer file: %zu list lines built in %.2f s (%.0f words/s); sample analysed back %zu/%zu; "
           "no Debian Korean dictionary compiler to compare with; hunspell ko_KR load %.2f s (affix and dictionary "
           "loading only, not the same work)\n",
           in.lines, seconds, seconds > 0 ? static_cast<double>(in.lines) / seconds : 0.0, sample.second,
           sample.first, hunspell);
    state.counters["words"] = static_cast<double>(in.lines);
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(in.lines) * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
    state.counters["sample_ok"] = sample.first > 0 ? static_cast<double>(sample.second) / static_cast<double>(sample.first) : 0;
    state.counters["hunspell_load_s"] = hunspell;
    rm_d_strings(lists, 0);
    rm_d_strings(labels, 0);
    qv_remove_tempdir(in.dir.c_str());
}
BENCHMARK(BM_BuildKoreanTokenizerFile)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
