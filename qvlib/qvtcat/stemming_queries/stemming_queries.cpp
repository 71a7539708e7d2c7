// Placeholder bodies so the tree builds while the query stemmer is written.
#include "qvtcat/stemming_queries/stemming_queries.h"

stemming_queries *init_stemming_queries() { return nullptr; }
stemming_queries *build_stemming_queries(mdic *, tokenizer_o *, clmatcher *) { return nullptr; }
void rm_stemming_queries(stemming_queries *, int32_t) {}
int write_stemming_queries(FILE *, const stemming_queries *) { return 0; }
stemming_queries *read_stemming_queries(FILE *) { return nullptr; }
stemming_queries *load_stemming_queries(const char *) { return nullptr; }
stemming_queries_context *init_stemming_queries_context() { return nullptr; }
void set_phrases_stemming_queries_context(stemming_queries_context *) {}
void rm_stemming_queries_context(stemming_queries_context *, int32_t) {}
uint32_t stemming_on_phrases(dl_tab *, dl_tab *, dl_tab *, dl_tab *, d_string *, const char *, const stemming_queries *,
                             const stemming_queries_context *)
{
    return 0;
}
