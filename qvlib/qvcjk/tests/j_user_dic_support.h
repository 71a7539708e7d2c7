// Fixtures of the Japanese user dictionary: a character map converting the few EUC-JP
// characters the word lists use, and a Japanese tokenizer file made from (surface, info)
// pairs. Header-only and free of GoogleTest, so that the fuzz targets can include it. The
// kinds must be registered first (register_qvcjk_kinds).
#pragma once

#include <string>
#include <vector>

#include "qvcjk/j_mdic/j_mdic.h"
#include "qvcjk/japanese/j_utkzo.h"
#include "qvcjk/tests/chinese_tkzo_support.h"
#include "qvcjk/tests/j_mdic_support.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvcl/chmap.h"
#include "qvuni/u_tokenizer.h"

namespace j_user_dic_test {

// Shift-JIS, JIS and Unicode codes of the characters below (the map's table line form).
inline const char kJapaneseTable[] = "0x938C\t0x456C\t0x6771\t\n"   // 東
                                     "0x8B9E\t0x357E\t0x4EAC\t\n"   // 京
                                     "0x8E52\t0x3B33\t0x5C71\t\n"   // 山
                                     "0x9363\t0x4544\t0x7530\t\n"   // 田
                                     "0x91BE\t0x4240\t0x592A\t\n"   // 太
                                     "0x9859\t0x4F3A\t0x90CE\t\n"   // 郎
                                     "0x93FA\t0x467C\t0x65E5\t\n"   // 日
                                     "0x967B\t0x4B5C\t0x672C\t\n"   // 本
                                     "0x8CEA\t0x386C\t0x8A9E\t\n"   // 語
                                     "0x89D4\t0x3256\t0x82B1\t\n"   // 花
                                     "0x8E71\t0x3B52\t0x5B50\t\n";  // 子

// The words in EUC-JP.
inline const char kYamadaTaro[] = "\xBB\xB3\xC5\xC4\xC2\xC0\xCF\xBA";   // 山田太郎
inline const char kHanako[] = "\xB2\xD6\xBB\xD2";                       // 花子
inline const char kNihon[] = "\xC6\xFC\xCB\xDC";                        // 日本
inline const char kTokyo[] = "\xC5\xEC\xB5\xFE";                        // 東京

// A new map (count 0) converting those characters, or null.
inline chmap *user_dic_chmap()
{
    return chinese_tkzo_support::small_chmap(kJapaneseTable);
}

// Writes the map to path; true when written.
inline bool save_user_dic_chmap(const std::string &path)
{
    chmap *map = user_dic_chmap();
    const bool ok = map != nullptr && save_chmap(path.c_str(), map) == 1;
    rm_chmap(map, 0);
    return ok;
}

// Writes the tokenizer file of an spjmdic tokenizer over the entries (info string i for
// entry i) to path; true when written.
inline bool save_japanese_tokenizer(const std::string &path, const std::vector<j_mdic_test::entry> &entries)
{
    j_mdic *d = j_mdic_test::make_j_mdic(entries);
    if (d == nullptr)
        return false;
    u_tokenizer_o *shell = spjmdic_to_u_tokenizer_o(d);   // holds a use
    const bool ok = shell != nullptr && save_u_tokenizer_o(path.c_str(), shell) == 1;
    if (shell != nullptr)
        shell->slots.rm(shell, 0);
    rm_j_mdic(d);
    return ok;
}

}  // namespace j_user_dic_test
