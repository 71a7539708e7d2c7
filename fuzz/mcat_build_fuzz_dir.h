// The working directory of the rule-set and categoriser build targets: made once per
// process, holding a word tokenizer file the builds are given and the parse logs they write.
#pragma once

#include <string>

#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/temp_files.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace mcat_fuzz {

// The directory, "" when it or its tokenizer could not be made; the tokenizer is
// "<dir>/words.tkzo".
inline const std::string &build_work_dir()
{
    static const std::string dir = [] {
        d_string *name = init_d_string(256);
        std::string made = name != nullptr && qv_tempdir(name) != nullptr ? get_buff_d_string(name) : "";
        free_d_string(name);
        if (!made.empty() && register_qvltk_kinds() == 1) {
            tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
            if (tk == nullptr || save_tokenizer_o((made + "/words.tkzo").c_str(), tk) != 1)
                made.clear();
            rm_tokenizer_o(tk, 0);
        }
        return made;
    }();
    return dir;
}

}  // namespace mcat_fuzz
