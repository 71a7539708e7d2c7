// charset_ids: CJK encoding codes to the charset ids of the linguistic settings, and labels.
#include "qvcharlang/charset_ids.h"

#include "qvstd/d_string.h"
#include "zade/japanese_encoding/cjkcharset.h"

// Charset ids of CJK codes 0 to 16; 10 and 11 (KS X and other Korean) have none.
static constexpr int32_t charset_of_cjk_code[] = {
    LINGP_CHARSET_J_SJS, LINGP_CHARSET_J_EUC, LINGP_CHARSET_J_JIS, LINGP_CHARSET_J_UNI,
    LINGP_CHARSET_C_BIG5, LINGP_CHARSET_C_GB, LINGP_CHARSET_C_CNS, LINGP_CHARSET_C_EUC,
    LINGP_CHARSET_C_UNI, LINGP_CHARSET_K_KIS, LINGP_CHARSET_UNKNOWN, LINGP_CHARSET_UNKNOWN,
    LINGP_CHARSET_K_UNI, LINGP_CHARSET_ASC, 13, 14, 15,
};
static_assert(CJK_ENC_SHIFT_JIS == 0 && CJK_ENC_KSC == 9 && CJK_ENC_KOREAN_UCS2 == 12 && CJK_ENC_NOT_CJK == 13);

static const char *const labels[] = {
    "UNKNOWN_ENCODING", "J_SJS", "J_EUC", "J_JIS", "J_UNI", "C_BIG5", "C_GB",
    "C_CNS", "C_EUC", "C_UNI", "K_KIS", "K_UNI", "ASC",
};

int32_t cjk_charset_to_lingp_charset(int32_t cjk_code)
{
    constexpr int32_t count = sizeof(charset_of_cjk_code) / sizeof(charset_of_cjk_code[0]);
    return cjk_code >= 0 && cjk_code < count ? charset_of_cjk_code[cjk_code] : LINGP_CHARSET_UNKNOWN;
}

const char *label_lingp_charset(int32_t id)
{
    return id >= LINGP_CHARSET_J_SJS && id <= LINGP_CHARSET_ASC ? labels[id] : labels[LINGP_CHARSET_UNKNOWN];
}

int id_to_str_lingp_charset(d_string *label, int32_t id)
{
    return label != nullptr && strcpy_d_string(label, label_lingp_charset(id)) ? 1 : 0;
}
