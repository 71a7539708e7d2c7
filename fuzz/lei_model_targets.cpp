// Substitution lists from outside text. The bytes up to the first NUL are a list applied to
// a model of placeholders: every transition made stays between the target's states. The
// bytes after it, split at newlines, are a label and its words written as one entry: the
// model's one transition of that label must become exactly the chain of those words, as no
// byte of a value may change the list's structure. Seeds: plain lists, escapes, stray
// separators and a trailing backslash.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvstd/d_string.h"
#include "qvtcat/lei/lei_model.h"
#include "zade/alph_o.h"

namespace {

// Two states, one transition per label from 0 to the final state 1; null when memory ran out.
fso *model_of(const std::vector<std::string> &labels)
{
    alph_o *alphabet = new_alp_dic_d143_alph_o(10);
    alph_o *bands[2] = {alphabet, alphabet};
    fso *f = alphabet != nullptr ? init_fso_from_model(2, bands, 1) : nullptr;
    if (alphabet != nullptr && alphabet->count == 0)
        rm_alph_o(alphabet, 0);
    if (f == nullptr)
        return nullptr;
    addState_fsobject(f);
    addState_fsobject(f);
    setStateType_fsobject(f, 1, FSO_FINAL);
    for (const std::string &label : labels) {
        const uint32_t L[2] = {inAddString_alph_o(f->slots.getAlph(f, 0), label.c_str()),
                               inAddString_alph_o(f->slots.getAlph(f, 1), "x-0")};
        addTrans_fsobject(f, 0, L, 1);
    }
    return f;
}

fso *empty_target()
{
    alph_o *alphabet = new_alp_dic_d143_alph_o(10);
    alph_o *bands[2] = {alphabet, alphabet};
    fso *f = alphabet != nullptr ? init_fso_from_model(2, bands, 1) : nullptr;
    if (alphabet != nullptr && alphabet->count == 0)
        rm_alph_o(alphabet, 0);
    return f;
}

void check_states(fso *f)
{
    fso_trans_iterator it(f);
    for (uint32_t s = 0; s < f->nb_states; s++)
        for (void *c = it.first(s); c != nullptr; c = it.next())
            if (f->slots.arrStateX(f, c) >= f->nb_states)
                __builtin_trap();
}

// The one path from state 0 carries exactly the words, and ends in state 1.
void check_chain(fso *f, const std::vector<std::string> &words)
{
    d_string *text = init_d_string(16);
    fso_trans_iterator it(f);
    if (text == nullptr || !it.ok()) {
        free_d_string(text);
        return;
    }
    uint32_t s = 0;
    for (const std::string &word : words) {
        void *c = it.first(s);
        if (c == nullptr)
            __builtin_trap();
        clear_d_string(text);
        getDString_alph_o(f->slots.getAlph(f, 0), text, f->slots.labelX(f, c, 0));
        if (word != get_buff_d_string(text))
            __builtin_trap();
        s = f->slots.arrStateX(f, c);
        if (it.next() != nullptr)
            __builtin_trap();
    }
    if ((words.empty() && it.first(0) != nullptr) || (!words.empty() && s != 1))
        __builtin_trap();
    free_d_string(text);
}

void run_list(const std::string &list)
{
    fso *model = model_of({"$A", "$B", "$A$B", "a", ""});
    fso *target = empty_target();
    if (model != nullptr && target != nullptr && apply_subst_fso(target, model, list.c_str(), 1) == 1)
        check_states(target);
    rm_fsobject(target);
    rm_fsobject(model);
}

void run_entry(const std::string &lines)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t nl; (nl = lines.find('\n', start)) != std::string::npos; start = nl + 1)
        parts.push_back(lines.substr(start, nl - start));
    parts.push_back(lines.substr(start));
    const std::string label = parts[0];
    if (label.empty() || label == "$Z" || label.find('\0') != std::string::npos)
        return;
    std::string laid;
    std::vector<std::string> words;
    for (size_t k = 1; k < parts.size(); k++) {
        if (parts[k].find('\0') != std::string::npos)
            return;
        laid += parts[k];
        laid += '\0';
        if (!parts[k].empty())
            words.push_back(parts[k]);
    }
    d_string *list = init_d_string(16);
    fso *model = model_of({label});
    fso *target = empty_target();
    if (list != nullptr && model != nullptr && target != nullptr &&
        append_subst_entry_lei(list, "$Z", "z", 1) == 1 &&
        // Decoys differing from the label at an escaped byte: their rest is no entry.
        append_subst_entry_lei(list, (label.substr(0, 1) + "|" + label).c_str(), "decoy", 1) == 1 &&
        append_subst_entry_lei(list, (label.substr(0, 1) + "\\|" + label).c_str(), "decoy", 1) == 1 &&
        append_subst_entry_lei(list, label.c_str(), laid.data(), static_cast<uint32_t>(parts.size() - 1)) == 1 &&
        apply_subst_fso(target, model, get_buff_d_string(list), 0) == 1)
        check_chain(target, words);
    rm_fsobject(target);
    rm_fsobject(model);
    free_d_string(list);
}

}  // namespace

QV_FUZZ_TARGET(lei_model_subst)
{
    register_qvfs_kinds();
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const size_t cut = bytes.find('\0');
    run_list(bytes.substr(0, cut));
    if (cut != std::string::npos)
        run_entry(bytes.substr(cut + 1));
    return 0;
}

QV_FUZZ_SEEDS(lei_model_subst)
{
    using namespace std::string_literals;
    for (const std::string &seed :
         {"$A=new/york|$B="s, "$A$B=x|$A=a\\|b/c\\=d|a=\\\\"s, "|||=//|$A=/|$B=\\"s,
          "$A=w\0$Q\na|b\nc=d\ne/f\ng\\h\n\n$Z=x|"s, "\0a=b|c\nx/y\n\\"s, "\0aY\nw"s})
        sink.add(seed);
}
