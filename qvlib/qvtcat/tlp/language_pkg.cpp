// Placeholder bodies so the tree builds while the package itself is written.
#include "qvtcat/tlp/language_pkg.h"

language_pkg *init_language_pkg() { return nullptr; }
language_pkg *build_language_pkg(wtagger *, mdic *, mdic *, int32_t, fso *, fso *, case_semantic *, clmatcher *)
{
    return nullptr;
}
language_pkg *build_language_pkg_old(wtagger *, mdic *, mdic *) { return nullptr; }
void rm_language_pkg(language_pkg *, int32_t) {}
int write_language_pkg(FILE *, const language_pkg *) { return 0; }
language_pkg *read_language_pkg(FILE *) { return nullptr; }
language_pkg *read_language_pkg_old(FILE *) { return nullptr; }
language_pkg *load_language_pkg(const char *) { return nullptr; }
uint32_t morpho_analyze(d_string *, const char *, const mdic *) { return 0; }
uint32_t morpho_analyze_tlp(char *, uint32_t, const char *, const language_pkg *, language_pkg_mem_engine *) { return 0; }
uint32_t generate_morpho_equivalent_language_pkg(d_string *, const char *, const language_pkg_context *,
                                                 const language_pkg *, language_pkg_mem_engine *)
{
    return 0;
}
int should_expand_tag_language_pkg(const char *, const language_pkg *) { return 0; }
int add_tags_language_pkg(language_pkg *, const char *) { return 1; }
int add_user_language_pkg(language_pkg *, const char *) { return 0; }
char *get_language_language_pkg(char *destination, const language_pkg *) { return destination; }
tag_result *init_tag_result_tlp(const language_pkg *) { return nullptr; }
uint32_t tag_string_tlp(tag_result *, const char *, const language_pkg *, language_pkg_mem_engine *) { return 0; }
uint32_t tag_string(char *, uint32_t, uint32_t *, uint32_t *, uint32_t, const char *, const language_pkg *,
                    language_pkg_mem_engine *)
{
    return 0;
}
uint32_t get_compounds_language_pkg(dl_tab *, dl_tab *, d_string *, const char *, const language_pkg *) { return 0; }
