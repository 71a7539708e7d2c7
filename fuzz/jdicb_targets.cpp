// Fuzz target of the Japanese dictionary builder's text passes: the bytes are a word list, a
// file of generated forms, dictionary lines or regrouped forms (the first byte chooses), and
// every pass from there on reads them in a private temporary directory that is removed
// again. The automaton and classifier steps read only what these passes wrote.
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcjk/japanese/j_dic_build.h"
#include "qvcjk/japanese/j_conjugate.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/temp_files.h"

using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;

namespace {

// A forms file with the specially treated classes and an ordinary one (EUC-JP endings).
const char kForms[] =
    "SURU1\nx,stem;BS\nx,\xA4\xB7;RY\n$\nAJI\nx,\xA4\xA4;KY\nx,\xA4\xAF;RY\n$\nVK5\nx,\xA4\xAF;KY\nx,\xA4\xAD;RY\n$\n";

// A word list of the builder's line form (EUC-JP).
const char kWords[] =
    "\xB3\xD8\xC0\xB8, \xB3\xD8\xC0\xB8; NC: pat1\n"                   // 学生
    "\xB3\xD8\xC0\xB8, \xB3\xD8\xC0\xB8; NP: pat2\n"
    "\xCA\xD9\xB6\xAF, \xCA\xD9\xB6\xAF; NV: pat3\n"                   // 勉強
    "\xB9\xE2\xA4\xA4, \xB9\xE2\xA4\xA4; AJ:AJI pat4\n"                // 高い
    "\xBD\xF1\xA4\xAF, \xBD\xF1\xA4\xAF; V:VK5 pat5\n"                 // 書く
    "A\xB7\xBF, \xA3\xC1\xB7\xBF; NC: pat7\n"                          // A型, Ａ型
    "\xC7\xAD, \xC7\xAD; NC: xyz\n";                                   // 猫, no "pat"

// The passes from the chosen one on, inside a fresh private directory.
struct pass_run {
    d_string *dir = init_d_string(100);
    std::string root;
    pass_run()
    {
        if (dir != nullptr && *qv_tempdir_in(nullptr, dir) != 0)
            root = get_buff_d_string(dir);
    }
    ~pass_run()
    {
        if (!root.empty())
            qv_remove_tempdir(root.c_str());
        free_d_string(dir);
    }
    std::string at(const char *name) const { return root + name; }
    bool write(const char *name, const uint8_t *data, size_t size) const
    {
        FILE *f = qv_fopen_new_in(root.c_str(), name + 1, nullptr);
        if (f == nullptr)
            return false;
        const bool ok = fwrite(data, 1, size, f) == size;
        return p_fclose(f) == 0 && ok;
    }
};

void run_passes(const pass_run &r, unsigned from)
{
    const std::string forms = r.at("/forms.txt");
    if (from == 0) {
        r.write("/forms.txt", reinterpret_cast<const uint8_t *>(kForms), sizeof kForms - 1);
        addverb_japanese_utkzo(r.at(J_DIC_ADDVERB).c_str(), r.at("/input.txt").c_str());
        mkconjnv_japanese_utkzo(r.at(J_DIC_MKCONJNV).c_str(), r.at(J_DIC_ADDVERB).c_str(), forms.c_str(),
                                r.root.c_str(), 1);
    }
    if (from == 1)
        rename(r.at("/input.txt").c_str(), r.at(J_DIC_MKCONJNV).c_str());
    if (from <= 1)
        jpdic_japanese_utkzo(r.at(J_DIC_JPDIC).c_str(), r.at(J_DIC_MKCONJNV).c_str(), 1);
    if (from == 2)
        rename(r.at("/input.txt").c_str(), r.at(J_DIC_JPDIC).c_str());
    if (from <= 2) {
        uniq_jpdic_japanese_utkzo(r.at(J_DIC_UNIQ_JPDIC).c_str(), r.at(J_DIC_JPDIC).c_str());
        cluster_jpdic_japanese_utkzo(r.at(J_DIC_CLUSTER_JPDIC).c_str(), r.at(J_DIC_UNIQ_JPDIC).c_str());
        uniq_entry_jpdic_japanese_utkzo(r.at(J_DIC_UNIQ_ENTRY).c_str(), r.at(J_DIC_CLUSTER_JPDIC).c_str());
        awk_japanese_utkzo(r.at(J_DIC_AWK).c_str(), r.at(J_DIC_UNIQ_ENTRY).c_str());
        uniq_infotype_japanese_utkzo(r.at(J_DIC_INFOTYPE).c_str(), r.at(J_DIC_AWK).c_str());
        line_num_japanese_utkzo(r.at(J_DIC_LINE_NUM).c_str(), r.at(J_DIC_INFOTYPE).c_str());
        inf_num_japanese_utkzo(r.at(J_DIC_INF_NUM).c_str(), r.at(J_DIC_LINE_NUM).c_str(), r.root.c_str());
    }
    if (from == 3)
        rename(r.at("/input.txt").c_str(), r.at(J_DIC_MKCONJNV).c_str());
    if (from != 2) {
        sort_mkconjnv_japanese_utkzo(r.root.c_str());
        makenormalization_japanese_utkzo(r.root.c_str());
    }
}

}  // namespace

QV_FUZZ_TARGET(j_dic_passes)
{
    qv_fuzz::quiet_errors();
    Selected s;
    if (!select_reader(data, size, 4, &s))
        return 0;
    pass_run r;
    if (r.root.empty() || !r.write("/input.txt", s.data, s.size))
        return 0;
    run_passes(r, s.which);
    return 0;
}

QV_FUZZ_SEEDS(j_dic_passes)
{
    qv_fuzz::quiet_errors();
    const std::string words(kWords, sizeof kWords - 1);
    sink.add(selected(0, words));
    // The later inputs as the passes themselves write them from the word list.
    pass_run r;
    if (r.root.empty() || !r.write("/input.txt", reinterpret_cast<const uint8_t *>(words.data()), words.size()))
        return;
    run_passes(r, 0);
    const auto file = [&r](const char *name) {
        std::string bytes;
        if (FILE *f = fopen(r.at(name).c_str(), "rb")) {
            for (int c; (c = getc(f)) != EOF;)
                bytes.push_back(static_cast<char>(c));
            p_fclose(f);
        }
        return bytes;
    };
    sink.add(selected(1, file(J_DIC_MKCONJNV)));
    sink.add(selected(2, file(J_DIC_JPDIC)));
    sink.add(selected(3, file(J_DIC_MKCONJNV)));
}
