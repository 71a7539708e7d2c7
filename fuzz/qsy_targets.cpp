// A question-analysis resource directory from outside bytes: noise list, question patterns
// and an optional tokenizer file, compiled and loaded, then a question analysed with it.
// Input: noise, NUL, patterns, NUL, question, then optionally NUL and the tokenizer file's
// bytes. The patterns also serve as the older path's concepts file. Seeds are made by the writers: the pattern lines the builder reads and a tokenizer
// file it saves.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcl/qvcl_kinds.h"
#include "qvqa/qsy/qsy.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

constexpr const char *kFiles[] = {"fz.noise", "fz.qpattern", "fz.newqpattern", "qpattern.cm", "tkzo.bin", "fz.concepts"};

struct scratch_dir {
    std::string path;
    scratch_dir()
    {
        char pattern[] = "/tmp/qsy_fuzz.XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            path = pattern;
    }
    ~scratch_dir()
    {
        if (path.empty())
            return;
        for (const char *file : kFiles)
            std::remove((path + "/" + file).c_str());
        rmdir(path.c_str());
    }
    std::string at(const char *file) const { return path + "/" + file; }
};

// The next part of text up to a NUL (taken off text); the rest when there is none.
std::string next_part(std::string &text)
{
    const size_t nul = text.find('\0');
    std::string part = text.substr(0, nul);
    text = nul == std::string::npos ? std::string() : text.substr(nul + 1);
    return part;
}

std::string tokenizer_file_bytes()
{
    std::string bytes;
    scratch_dir dir;
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9/]"));
    if (dir.path.empty() || tk == nullptr || !save_tokenizer_o(dir.at("tkzo.bin").c_str(), tk)) {
        rm_tokenizer_o(tk, 0);
        return bytes;
    }
    rm_tokenizer_o(tk, 0);
    if (FILE *in = std::fopen(dir.at("tkzo.bin").c_str(), "rb")) {
        int c = 0;
        while ((c = std::fgetc(in)) != EOF)
            bytes.push_back(static_cast<char>(c));
        std::fclose(in);
    }
    return bytes;
}

}  // namespace

QV_FUZZ_TARGET(qsy_resources)
{
    qv_fuzz::quiet_errors();
    register_qvtkzo_kinds();
    register_qvcl_kinds();
    std::string rest = qv_fuzz::text_of(data, size);
    const std::string noise = next_part(rest), patterns = next_part(rest), question = next_part(rest);
    const bool has_tokenizer = !rest.empty();
    scratch_dir dir;
    if (dir.path.empty() || !qv_fuzz::write_file_bytes(dir.at("fz.noise"), noise) ||
        !qv_fuzz::write_file_bytes(dir.at("fz.qpattern"), patterns) ||
        !qv_fuzz::write_file_bytes(dir.at("fz.concepts"), patterns) ||
        (has_tokenizer && !qv_fuzz::write_file_bytes(dir.at("tkzo.bin"), rest)))
        return 0;
    build_qsy("fz", dir.path.c_str());
    qsy *q = load_qsy(dir.path.c_str(), "fz");
    if (q == nullptr)
        return 0;
    qsy_engine *engine = init_qsy_engine();
    qsy_result *result = init_qsy_result();
    if (engine != nullptr && result != nullptr && keyword_analyze_qsy_new2(result, question.c_str(), q, engine)) {
        const qsy_match_result *mr = result->match;
        for (int32_t i = 0; i < mr->nb_entries; i++)
            for (int32_t k = 0; k < nb_equi_match_result(mr, i); k++)
                (void)get_equi_match_result(mr, i, k);
    }
    if (engine != nullptr) {
        std::string text;
        for (int mode = 0; mode < 2; mode++)
            to_tcx_txt_qsy(text, question.c_str(), q, engine, dir.path.c_str(), "fz", mode);
    }
    rm_qsy_result(result, 0);
    rm_qsy_engine(engine, 0);
    rm_qsy(q, 0);
    return 0;
}

QV_FUZZ_SEEDS(qsy_resources)
{
    register_qvtkzo_kinds();
    register_qvcl_kinds();
    const std::string noise = std::string("the\na\nof\nis\n");
    const std::string patterns = "what is,DEFINITION\nwho was,PERSON\nhow many\n\nwhat is the capital of,CAPITAL\n";
    const std::string nul(1, '\0');
    sink.add(noise + nul + patterns + nul + "Who was the first US president?");
    sink.add(noise + nul + patterns + nul + "what is the capital of France");
    sink.add(noise + nul + patterns + nul + "?!");
    sink.add(noise + nul + nul + "what is it");
    sink.add(nul + "a b c" + nul + "a b c d");
    const std::string tkzo = tokenizer_file_bytes();
    sink.add(noise + nul + patterns + nul + "what is tcp/ip" + nul + tkzo);
    sink.add(noise + nul + patterns + nul + "what is" + nul + tkzo.substr(0, tkzo.size() / 2));
    sink.add(noise + nul + patterns + nul + "what is" + nul + qv_fuzz::le32(1) + qv_fuzz::le32(5));
}
