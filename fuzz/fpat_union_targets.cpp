// Matcher list files from outside: the fuzzer's bytes are the list. It is parsed; when
// every path it names stays inside a scratch folder holding two small matcher files (a
// plain one and a union), the list is written there and joined, merged or forced into a
// union, and the result is matched over a short text.
#include <ftw.h>
#include <stdlib.h>

#include <string>

#include "fuzz_support.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build.h"
#include "qvltk/fpat_match.h"
#include "qvltk/fpat_union.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"

namespace {

constexpr uint32_t MAX_LISTED = 8;   // matchers joined per input: the work stays small

class ScratchFolder {
public:
    ScratchFolder()
    {
        const char *tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qvfpatXXXXXX";
        if (mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~ScratchFolder()
    {
        if (!path_.empty())
            nftw(path_.c_str(), [](const char *p, const struct stat *, int, FTW *) { return remove(p); }, 8,
                 FTW_DEPTH | FTW_PHYS);
    }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
    bool ok() const { return !path_.empty(); }
    const std::string &path() const { return path_; }
    std::string at(const char *name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

bool save_entries(const std::string &path, const char *first, const char *second, bool as_union)
{
    fpat *a = build_from_str_fpat(first);
    fpat *b = build_from_str_fpat(second);
    fpat *m = as_union ? union_fpat(a, b, 1) : union_fpat(a, b, 0);
    const bool saved = m != nullptr && save_fpat(path.c_str(), m) == 1;
    rm_fpat(m, 0);
    return saved;
}

// Every path inside the folder, none climbing out of it.
bool all_inside(const d_strings *paths, uint32_t n, const std::string &folder)
{
    for (uint32_t k = 0; k < n; k++) {
        const std::string p = get_at_d_strings(nullptr, paths, k);
        if (p.compare(0, folder.size() + 1, folder + "/") != 0 || p.find("..") != std::string::npos)
            return false;
    }
    return true;
}

const char *const kLists[] = {
    "a\nb\n", "# two\r\na\r\n\r\nu\r\n", "u\nu\na\n", "a", "\n\n#\n", "b\nmissing\n", "a\nb\nu\na\nb\n",
};

}  // namespace

QV_FUZZ_TARGET(fpat_matcher_list)
{
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 2, &s))
        return 0;
    static const int registered = register_qvltk_kinds();
    (void)registered;
    ScratchFolder folder;
    if (!folder.ok())
        return 0;
    d_strings *paths = init_d_strings(8);
    const uint32_t n = parse_matcher_list_fpat(paths, reinterpret_cast<const char *>(s.data), s.size,
                                               folder.path().c_str());
    const bool joinable = n != QV_NONE && n <= MAX_LISTED && all_inside(paths, n, folder.path());
    rm_d_strings(paths, 0);
    if (!joinable || !save_entries(folder.at("a"), "he", "she", false) ||
        !save_entries(folder.at("u"), "his", "hers", true))
        return 0;
    const std::string list = folder.at("list");
    if (FILE *f = fopen(list.c_str(), "wb")) {
        const bool written = fwrite(s.data, 1, s.size, f) == s.size;
        if (fclose(f) != 0 || !written)
            return 0;
    }
    if (fpat *m = union_from_list_file_fpat(list.c_str(), static_cast<int32_t>(s.which))) {
        dl_tab *occ = init_dl_tab(8), *infos = init_dl_tab(8);
        match_string_fpat(occ, nullptr, infos, "ushers his", m, 0);
        free_dl_tab(occ);
        free_dl_tab(infos);
        rm_fpat(m, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(fpat_matcher_list)
{
    for (const char *list : kLists)
        for (char which = 0; which < 2; which++)
            sink.add(std::string(1, which) + list);
}
