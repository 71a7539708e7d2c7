// Title processing from an outside configuration and outside titles. The paths of the "+:"
// and "-:" lines are swapped for two phrase matchers saved here, so the input chooses which
// lines name a matcher and in what order without opening files of its own choosing; the
// matcher files themselves have their own targets.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "fuzz_support.h"
#include "qvcl/clmatcher.h"
#include "qvcl/qvcl_kinds.h"
#include "qvidx/services/tqx_client/title_process.h"
#include "qvstd/d_string.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Saves a matcher of the phrase list to path; false when it could not be made.
bool save_matcher(const std::string &path, const char *phrases)
{
    qv_fuzz::TextFile list(phrases);
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(create_utf8_charset_tkize());
    d_string *message = init_d_string(100);
    clmatcher *cm = tk == nullptr || message == nullptr ? nullptr : build_synonym_list(list.path(), 1, tk, message);
    free_d_string(message);
    if (cm == nullptr) {
        if (tk != nullptr)
            rm_tokenizer_o(tk, 0);
        return false;
    }
    const bool saved = save_clmatcher(path.c_str(), cm) == 1;
    rm_clmatcher(cm, 0);
    return saved;
}

// The two matcher files, made once for the process: keep "storm", remove "the".
const std::string *matcher_paths()
{
    static const std::string *paths = []() -> const std::string * {
        static std::string made[2];
        qv_fuzz::StdoutAway away;
        register_qvtkzo_kinds();
        register_qvcl_kinds();
        char pattern[] = "/tmp/qv_fuzz_titlesXXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return nullptr;
        made[0] = std::string(pattern) + "/keep.cm";
        made[1] = std::string(pattern) + "/remove.cm";
        static std::string dir = pattern;
        std::atexit([] {
            remove(made[0].c_str());
            remove(made[1].c_str());
            rmdir(dir.c_str());
        });
        return save_matcher(made[0], "storm,1\n") && save_matcher(made[1], "the,1\n") ? made : nullptr;
    }();
    return paths;
}

// The input's lines with each matcher path replaced by one of the two files, chosen by the
// path's first byte.
std::string confined(const std::string &text, const std::string *paths)
{
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.size() >= 2 && (line[0] == '+' || line[0] == '-') && line[1] == ':') {
            const unsigned char pick = line.size() > 2 ? static_cast<unsigned char>(line[2]) : 0;
            out += line.substr(0, 2) + paths[pick & 1u];
            if (!line.empty() && line.back() == '\r')
                out += '\r';
        } else {
            out += line;
        }
        if (end < text.size())
            out += '\n';
        at = end + 1;
    }
    return out;
}

}   // namespace

QV_FUZZ_TARGET(title_process_config)
{
    qv_fuzz::quiet_errors();
    const std::string *paths = matcher_paths();
    if (paths == nullptr)
        return 0;
    const std::string text = qv_fuzz::text_of(data, size);
    const std::string config = confined(text, paths);
    qv_fuzz::TextFile file(config);
    if (!file.ok())
        return 0;
    title_process *process = load_config_title_process(nullptr, file.path());
    d_string *out = init_d_string(64);
    if (out != nullptr) {
        // A fixed title, then the input's own bytes as one.
        process_titles(out, "the storm over the bay", process);
        process_titles(out, text.c_str(), process);
        free_d_string(out);
    }
    if (process != nullptr)
        rm_title_process(process, 0);
    return 0;
}

QV_FUZZ_SEEDS(title_process_config)
{
    sink.add("# titles\r\n+:keep\r\n-:x\nother\n");
    sink.add("+:a\n+:b\n-:a\n-:b");
    sink.add("-:\n+:\n");
    sink.add("");
}
