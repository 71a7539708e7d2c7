// j_dic_build: the compile steps of the Japanese dictionary builder (the automaton, the
// dictionary, the classifiers and the tokenizer file) and the whole build over its passes.
#include "qvcjk/japanese/j_dic_build.h"

#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "qvcjk/euc/euc.h"
#include "qvcjk/j_mdic/j_mdic.h"
#include "qvcjk/japanese/j_conjugate.h"
#include "qvcjk/japanese/j_dic_files.h"
#include "qvcjk/japanese/j_utkzo.h"
#include "qvcjk/u_classifier.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvcl/chmap.h"
#include "qvcl/chmap_convert.h"
#include "qvcl/classifier.h"
#include "qvfs/algo/at_l44_wordlist.h"
#include "qvfs/algo/fso_word_query.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/repr/mul_dir_4.h"
#include "qvfs/repr/mul_dir_4_fso.h"
#include "qvstd/binio.h"
#include "qvstd/d_ustring.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/u_tokenizer.h"

using j_dic_files::file_guard;
using j_dic_files::join;
using j_dic_files::open_input;
using j_dic_files::open_output;

namespace {

// First word of the .jmd and .cl files written below. build_jmd_japanese_utkzo reads the same
// position of the automaton file but does not compare it; the check there is on the second word.
constexpr int32_t kFileHeader = 106;
// Second word of a saved automaton file. build_jmd_japanese_utkzo refuses a file with any other
// value there before it tries to read an automaton from it.
constexpr int32_t kFsoFileType = 543;
constexpr int32_t kEucJp = 75;
constexpr uint32_t kWordBlock = 4096;   // lines per block: small blocks minimise faster

// source, converted from EUC-JP to UCS-2 into target.
bool convert_to_ucs2(const char *function, const std::string &target, const std::string &source, const chmap *map)
{
    file_guard in(open_input(source.c_str()));
    if (in.file == nullptr) {
        J_DIC_RAISE(function, "can't open file %s\n", source.c_str());
        return false;
    }
    // Opened after the input, because opening an output truncates it: with a missing source, a
    // target left by an earlier run stays as it was.
    file_guard out(open_output(target));
    if (out.file == nullptr) {
        J_DIC_RAISE(function, "can't open file %s\n", target.c_str());
        return false;
    }
    const int converted = touni_file_chmap(out.file, in.file, kEucJp, map);
    // The close comes before the verdict because buffered bytes may reach the disk only then; a
    // full disk can show up here even when the conversion reported success.
    if (!out.close() || converted == 0) {
        J_DIC_RAISE(function, "%s: write error\n", target.c_str());
        return false;
    }
    return true;
}

// A null path counts as a file that cannot be opened, and is printed as "(null)" so that %s never
// receives a null pointer. The caller owns the returned map and releases it with rm_chmap.
chmap *load_map(const char *function, const char *path)
{
    chmap *map = path != nullptr ? load_chmap(path) : nullptr;
    if (map == nullptr)
        J_DIC_RAISE(function, "can't open file %s\n", path != nullptr ? path : "(null)");
    return map;
}

// The work directory's EUC-JP file source converted to UCS-2 into its file target, with the
// map of chmap_file; target's full name, or empty after an error.
std::string convert_work_file(const char *function, const char *work_dir, const char *chmap_file,
                              const char *target, const char *source)
{
    // join builds a std::string from the directory pointer, which must not be null, so this test
    // has to precede both join calls.
    if (work_dir == nullptr) {
        J_DIC_RAISE(function, "can't open file %s\n", "(null)");
        return {};
    }
    chmap *map = load_map(function, chmap_file);
    if (map == nullptr)
        return {};
    std::string uni = join(work_dir, target);
    const bool converted = convert_to_ucs2(function, uni, join(work_dir, source), map);
    // Released before the result is looked at, so that success and failure both give the map back.
    rm_chmap(map, map->top.owner);
    if (!converted)
        uni.clear();
    return uni;
}

// The saved automaton file: header 106, 543, then the stream form.
bool save_automaton(const char *function, const std::string &path, fso *f)
{
    file_guard out(open_output(path));
    if (out.file == nullptr) {
        J_DIC_RAISE(function, "can't open file %s\n", path.c_str());
        return false;
    }
    // The two header words are not written here: save_fso_std produces the whole file, unlike the
    // .jmd and .cl files, whose header words this code writes itself.
    const int saved = save_fso_std(out.file, f);
    if (!out.close() || saved == 0) {
        J_DIC_RAISE(function, "%s: write error\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- compile steps

int make_base_fso_japanese_utkzo(const char *work_dir, const char *chmap_file)
{
    static const char *const function = "make_base_fso_japanese_utkzo";
    const std::string uni = convert_work_file(function, work_dir, chmap_file, J_DIC_INF_NUM_UNI, J_DIC_INF_NUM);
    // Empty means the conversion failed and was already reported by convert_work_file, so nothing
    // is raised again.
    if (uni.empty())
        return 0;
    fso *f = nullptr;
    {
        file_guard in(open_input(uni.c_str()));
        if (in.file == nullptr) {
            J_DIC_RAISE(function, "can't open file %s\n", uni.c_str());
            return 0;
        }
        // The word-list builder gives the minimal, pruned deterministic automaton directly.
        f = dicnum_unicode_fso(in.file, u',', kWordBlock, WORDLIST_NUMBERED);
    }
    if (f == nullptr) {
        J_DIC_RAISE(function, "The dictionary automaton could not be built.\n");
        return 0;
    }
    // The automaton is saved twice: as built in J_DIC_FSO, then in its mul_dir_4 form in
    // J_DIC_DIR_FSO. build_jmd_japanese_utkzo reads the second, so that step depends on both saves
    // having succeeded. A failed first save skips the conversion.
    bool ok = save_automaton(function, join(work_dir, J_DIC_FSO), f);
    if (ok) {
        mul_dir_4 *direct = fso_to_mul_dir_4(f, 0);
        fso *g = direct != nullptr ? mul_dir_4_to_fsobject(direct) : nullptr;
        if (g == nullptr) {
            J_DIC_RAISE(function, "The dictionary automaton could not be compressed.\n");
            ok = false;
        } else {
            ok = save_automaton(function, join(work_dir, J_DIC_DIR_FSO), g);
            rm_fsobject(g);
        }
    }
    // f stays owned here throughout, whichever of the saves or the conversion failed; g was
    // released in its own branch.
    rm_fsobject(f);
    return ok ? 1 : 0;
}

// Joins three parts into the .jmd file: the compressed automaton from
// make_base_fso_japanese_utkzo, the info strings converted from J_DIC_INFOTYPE, and the EUC table.
// It must run after that step in the same work directory. From the moment the automaton is read, f
// has to be released on each failure path, until build_j_mdic succeeds and the dictionary takes it
// over.
int build_jmd_japanese_utkzo(const char *work_dir, const char *chmap_file, const char *euc_file)
{
    static const char *const function = "build_jmd_japanese_utkzo";
    const std::string uni = convert_work_file(function, work_dir, chmap_file, J_DIC_INFOTYPE_UNI, J_DIC_INFOTYPE);
    if (uni.empty())
        return 0;

    fso *f = nullptr;
    {
        const std::string path = join(work_dir, J_DIC_DIR_FSO);
        file_guard in(open_input(path.c_str()));
        if (in.file == nullptr) {
            J_DIC_RAISE(function, "can't open file %s\n", path.c_str());
            return 0;
        }
        // Must be read even though its value is dropped: it moves the stream on to the type word,
        // and read_fsobject then starts right after that.
        qv_read_int32_t(in.file);   // the header word 106
        if (qv_read_int32_t(in.file) != kFsoFileType) {
            J_DIC_RAISE(function, "Unknwon file type in dictionary");
            return 0;
        }
        if ((f = read_fsobject(in.file)) == nullptr)
            return 0;
    }

    // The info strings: the UCS-2 lines (high byte first) of the converted file.
    std::vector<d_ustring *> infos;
    bool ok = true;
    {
        file_guard in(open_input(uni.c_str()));
        ok = in.file != nullptr;
        if (!ok)
            J_DIC_RAISE(function, "can't open file %s\n", uni.c_str());
        d_ustring *s = nullptr;
        // s is the line being collected, null between lines. A string is made at the first
        // character of a line, so an empty line adds no entry to infos and the entries after it
        // move up by one.
        for (int high; ok && (high = getc(in.file)) != EOF;) {
            const int low = getc(in.file);
            if (low == EOF)
                break;   // a dangling byte is no character
            // The high byte comes first: the bytes 0x30 0x42 give 0x3000 | 0x42 = 0x3042, and a
            // line end arrives as 0x00 0x0A, giving 0x000A.
            const auto unit = static_cast<uint16_t>(high << 8 | low);
            if (unit == u'\n') {
                if (s != nullptr)
                    infos.push_back(s);
                // The vector owns the finished string now; without the reset the next line would
                // be appended to it and the same pointer stored twice.
                s = nullptr;
                continue;
            }
            if (unit == u'\r')
                continue;
            if (s == nullptr && (s = init_d_ustring(64)) == nullptr)
                ok = false;
            else
                ok = d_ustring_add_char(s, unit) != 0;
        }
        // A last line without a line end still counts. After a failure the partial string is freed
        // here, while those already in infos are freed further down.
        if (s != nullptr && ok)
            infos.push_back(s);
        else
            free_d_ustring(s);
        // getc gives EOF for a read error as well as for the end of the file, so ferror is needed
        // to keep a truncated list from passing as a complete one.
        ok = ok && ferror(in.file) == 0;
    }

    euc_table *euc = nullptr;
    if (ok) {
        file_guard in(open_input(euc_file));
        if (in.file == nullptr) {
            J_DIC_RAISE(function, "Unable to open euc table file");
            ok = false;
        } else if ((euc = build_euc_table(in.file)) == nullptr) {
            ok = false;
        }
    }
    // A failure above leaves d null without calling build_j_mdic, so one cleanup path serves both
    // cases: the strings and the table are released either way, and f only when no dictionary took
    // it.
    j_mdic *d = ok ? build_j_mdic(f, infos.data(), static_cast<uint32_t>(infos.size()), euc) : nullptr;
    for (d_ustring *s : infos)
        free_d_ustring(s);
    rm_euc_table(euc);   // the dictionary holds its own use
    if (d == nullptr) {
        rm_fsobject(f);   // otherwise the dictionary's
        if (ok)
            J_DIC_RAISE(function, "The dictionary could not be built.\n");
        return 0;
    }
    const std::string path = join(work_dir, J_DIC_JMD);
    file_guard out(open_output(path));
    // From here ok reports the writing. If a write fails, close() is not reached and the guard
    // closes the stream at the end of the function.
    ok = out.file != nullptr;
    if (!ok)
        J_DIC_RAISE(function, "can't open file %s\n", path.c_str());
    else if (!(qv_write_int32_t(out.file, kFileHeader) && write_j_mdic(out.file, d)) || !out.close()) {
        J_DIC_RAISE(function, "%s: write error\n", path.c_str());
        ok = false;
    }
    // Also releases the automaton f, which belongs to the dictionary by now.
    rm_j_mdic(d);
    return ok ? 1 : 0;
}

// Works in two stages. Each of the four lists is compiled and written to its .cl file; then the
// .jmd file and those .cl files are loaded back, joined with the optional Latin tokenizer, and
// saved as one tokenizer in output. It needs the .jmd file of build_jmd_japanese_utkzo in
// work_dir, and opens output only at the very end.
int make_comp_fil_nor_japanese_utkzo(const char *output, const char *freq_list, const char *compound_list,
                                     const char *filter_list, const char *normalization_list,
                                     const char *latin_tokenizer, const char *work_dir)
{
    static const char *const function = "make_comp_fil_nor_japanese_utkzo";
    if (work_dir == nullptr || output == nullptr) {
        J_DIC_RAISE(function, "can't open file %s\n", "(null)");
        return 0;
    }
    // lists, names and the slots array below share one index: list 2, for example, is filter_list,
    // becomes J_DIC_FILTER_CL and ends in j_mdic::filter. A change of order must be made in all
    // three.
    const char *const lists[] = {freq_list, compound_list, filter_list, normalization_list};
    const char *const names[] = {J_DIC_FREQ_CL, J_DIC_COMPOUND_CL, J_DIC_FILTER_CL, J_DIC_NORMALIZATION_CL};
    for (int i = 0; i < 4; i++) {
        // The builder reports an unreadable list only through a null result: check first.
        {
            file_guard probe(open_input(lists[i]));
            if (probe.file == nullptr) {
                J_DIC_RAISE(function, "can't open file %s\n", lists[i] != nullptr ? lists[i] : "(null)");
                return 0;
            }
        }
        classifier *cl = build_classifier_with_exact_strings(lists[i], '/', ',', 0);
        if (cl == nullptr) {
            J_DIC_RAISE(function, "%s: the list could not be compiled\n", lists[i]);
            return 0;
        }
        const std::string path = join(work_dir, names[i]);
        file_guard out(open_output(path));
        // Each step runs only if the one before it succeeded, and close() comes last so that a
        // failed flush also makes written false. A stream left open by an earlier failure is
        // closed by the guard.
        const bool written = out.file != nullptr && qv_write_int32_t(out.file, kFileHeader) &&
                             qv_write_int32_t(out.file, J_DIC_CLASSIFIER_FILE_TAG) &&
                             write_classifier(out.file, cl) && out.close();
        // cl is released before written is tested, so the error return does not have to do it.
        rm_classifier(cl, cl->top.owner);
        if (!written) {
            J_DIC_RAISE(function, "%s: write error\n", path.c_str());
            return 0;
        }
    }

    tokenizer_o *latin = nullptr;
    // A null name leaves latin null, and the dictionary is then built without a Latin tokenizer. A
    // name that fails to load ends the step.
    if (latin_tokenizer != nullptr && (latin = load_tokenizer_o(latin_tokenizer)) == nullptr)
        return 0;
    j_mdic *d = load_j_mdic(join(work_dir, J_DIC_JMD).c_str());
    if (d == nullptr) {
        if (latin != nullptr)
            rm_tokenizer_o(latin, latin->owner);
        return 0;
    }
    u_classifier *j_mdic::*const slots[] = {&j_mdic::freq, &j_mdic::compound, &j_mdic::filter, &j_mdic::normalize};
    for (int i = 0; i < 4; i++) {
        u_classifier *u = load_u_classifier(join(work_dir, names[i]).c_str());
        if (u == nullptr) {
            // latin is not attached to the dictionary until the loop is over, so removing d would
            // not release it; it needs its own removal on this path.
            if (latin != nullptr)
                rm_tokenizer_o(latin, latin->owner);
            rm_j_mdic(d);
            return 0;
        }
        u->count++;   // the dictionary's use
        d->*slots[i] = u;
    }
    if (latin != nullptr) {
        // Counted before it is stored, as with the classifiers. After this the dictionary answers
        // for latin, which is why the later error path removes only d.
        add_count_tokenizer_o(latin);
        d->latin_tkzo = latin;
    }
    u_tokenizer_o *tokenizer = spjmdic_to_u_tokenizer_o(d);
    if (tokenizer == nullptr) {
        J_DIC_RAISE(function, "The tokenizer could not be made.\n");
        rm_j_mdic(d);
        return 0;
    }
    rm_j_mdic(d);   // the tokenizer holds its own use
    const int saved = save_u_tokenizer_o(output, tokenizer);
    // The tokenizer is released whether or not the save worked; the result was kept in saved for
    // the return value.
    rm_j_utkzo(tokenizer, tokenizer->owner);
    return saved != 0 ? 1 : 0;
}

// ---------------------------------------------------------------- the whole build

int build_japanese_utkzo(const char *output, const char *word_list, const char *forms, const char *chmap_file,
                         const char *euc_file, const char *freq_list, const char *compound_list,
                         const char *filter_list, const char *normalization_list, const char *latin_tokenizer,
                         const char *work_dir, int suru)
{
    // Declared at function level so that its destructor runs at each return, after the last step
    // that uses the files. In a narrower scope the directory would vanish while dir still pointed
    // to its name.
    std::optional<j_dic_files::private_dir> private_work;   // only without a work directory
    const char *dir = work_dir;
    if (dir == nullptr || *dir == 0) {
        if ((dir = private_work.emplace(nullptr).path) == nullptr) {
            J_DIC_RAISE("build_japanese_utkzo", "The work directory could not be made.\n");
            return 0;
        }
    }
    // Copies dir at this point, so it must come after the choice between the caller's directory
    // and the private one.
    const auto at = [dir](const char *name) { return join(dir, name); };
    const std::string addverb = at(J_DIC_ADDVERB), forms_out = at(J_DIC_MKCONJNV), jpdic = at(J_DIC_JPDIC),
                      uniq = at(J_DIC_UNIQ_JPDIC), cluster = at(J_DIC_CLUSTER_JPDIC), entry = at(J_DIC_UNIQ_ENTRY),
                      awk = at(J_DIC_AWK), infotype = at(J_DIC_INFOTYPE), numbered = at(J_DIC_LINE_NUM),
                      inf_num = at(J_DIC_INF_NUM);
    // Inputs read only at the end are checked now, before minutes of work.
    bool ok = true;
    // The word list and the forms file are not probed, since the first two passes read them at
    // once. A null latin_tokenizer is allowed, so chmap_file stands in its place and is merely
    // probed twice.
    for (const char *input : {chmap_file, euc_file, freq_list, compound_list, filter_list, normalization_list,
                              latin_tokenizer != nullptr ? latin_tokenizer : chmap_file}) {
        file_guard probe(open_input(input));
        if (probe.file == nullptr) {
            J_DIC_RAISE("build_japanese_utkzo", "can't open file %s\n", input != nullptr ? input : "(null)");
            ok = false;
            break;
        }
    }
    // Each pass reads what the one before it wrote, so the order is fixed. Once one fails, ok &&
    // skips the rest, and the function falls through to the single return at the end.
    ok = ok && addverb_japanese_utkzo(addverb.c_str(), word_list) != 0;
    ok = ok && mkconjnv_japanese_utkzo(forms_out.c_str(), addverb.c_str(), forms, dir, suru) != 0;
    ok = ok && jpdic_japanese_utkzo(jpdic.c_str(), forms_out.c_str(), suru) != 0;
    ok = ok && uniq_jpdic_japanese_utkzo(uniq.c_str(), jpdic.c_str()) != 0;
    ok = ok && cluster_jpdic_japanese_utkzo(cluster.c_str(), uniq.c_str()) != 0;
    ok = ok && uniq_entry_jpdic_japanese_utkzo(entry.c_str(), cluster.c_str()) != 0;
    ok = ok && awk_japanese_utkzo(awk.c_str(), entry.c_str()) != 0;
    ok = ok && uniq_infotype_japanese_utkzo(infotype.c_str(), awk.c_str()) != 0;
    // infotype has two readers: this pass numbers its lines, and build_jmd_japanese_utkzo later
    // converts the same file into the info strings.
    ok = ok && line_num_japanese_utkzo(numbered.c_str(), infotype.c_str()) != 0;
    ok = ok && inf_num_japanese_utkzo(inf_num.c_str(), numbered.c_str(), dir) != 0;
    // An empty dictionary would only fail later, and as a misleading conversion error.
    struct stat entries {};
    // A failing stat is not an error here; the next step opens the same file and reports the
    // problem itself.
    if (ok && stat(inf_num.c_str(), &entries) == 0 && entries.st_size == 0) {
        J_DIC_RAISE("build_japanese_utkzo", "%s: no line of the word list makes a dictionary entry\n", word_list);
        ok = false;
    }
    // From here the steps receive the directory and find their files by the fixed J_DIC_ names, so
    // a renamed constant affects writer and reader together. The automaton must exist before the
    // .jmd file that contains it.
    ok = ok && make_base_fso_japanese_utkzo(dir, chmap_file) != 0;
    ok = ok && build_jmd_japanese_utkzo(dir, chmap_file, euc_file) != 0;
    ok = ok && sort_mkconjnv_japanese_utkzo(dir) != 0;
    ok = ok && makenormalization_japanese_utkzo(dir) != 0;
    // The only step given output, so a failure in any earlier step leaves an existing tokenizer
    // file untouched.
    ok = ok && make_comp_fil_nor_japanese_utkzo(output, freq_list, compound_list, filter_list, normalization_list,
                                                latin_tokenizer, dir) != 0;
    return ok ? 1 : 0;
}
