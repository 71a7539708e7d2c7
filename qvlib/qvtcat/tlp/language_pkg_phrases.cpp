// Placeholder bodies so the tree builds while phrase extraction is written.
#include "qvtcat/tlp/language_pkg_phrases.h"

uint32_t np_extract_language_pkg(char *, uint32_t, const char *, const language_pkg *, language_pkg_mem_engine *)
{
    return 0;
}
uint32_t pn_extract_language_pkg(char *, uint32_t, const char *, const language_pkg *, language_pkg_mem_engine *)
{
    return 0;
}
uint32_t phrase_extract(char *, uint32_t, int32_t *, uint32_t, const char *, const int32_t *, uint32_t,
                        const language_pkg *, language_pkg_mem_engine *)
{
    return 0;
}
