// Placeholder bodies so the tree builds while the options and engine are written.
#include "qvtcat/tlp/language_pkg_context.h"

language_pkg_context *init_language_pkg_context() { return nullptr; }
language_pkg_context *load_txt_language_pkg_context(const char *) { return nullptr; }
void rm_language_pkg_context(language_pkg_context *, int32_t) {}
int should_expand_tag_language_pkg_context(const char *, int32_t, const language_pkg_context *) { return 0; }
void display_language_pkg_context(FILE *, const language_pkg_context *) {}
void display_language_pkg_context_std(const language_pkg_context *) {}
language_pkg_mem_engine *init_language_pkg_mem_engine(const language_pkg *) { return nullptr; }
void rm_language_pkg_mem_engine(language_pkg_mem_engine *, const language_pkg *) {}
