// The normaliser's result: the source text and its elements, each a row of alternative
// terms. Reused per question and shared by holders through its count.
#include <cstdint>

#include "qvmemd/mem.h"
#include "qvqa/query_normalizer/query_normalizer.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"

// Holds a question as a table with rows of uneven length: nb_terms gives the term count of an
// element's row, terms the strings by row and column, and nb_elements the rows in use. An element
// has to be added before its terms, and the readers check both bounds, so nothing lying past them
// is returned. Holders are counted with a plain increment and decrement.
query_normalizer_result *init_query_normalizer_result()
{
    auto *r = static_cast<query_normalizer_result *>(qv_alloc0(sizeof(query_normalizer_result)));
    if (r == nullptr)
        return nullptr;
    r->count = 1;
    r->original = init_d_string(128);
    r->nb_terms = init_dl_tab(16);
    r->terms = init_d2_strings(16);
    if (r->original == nullptr || r->nb_terms == nullptr || r->terms == nullptr) {
        r->count = 0;
        free_query_normalizer_result(r);
        return nullptr;
    }
    return r;
}

void ref_query_normalizer_result(query_normalizer_result *r)
{
    if (r != nullptr)
        ++r->count;
}

void free_query_normalizer_result(query_normalizer_result *r)
{
    if (r == nullptr)
        return;
    // A count of 2 drops to 1 and the storage stays; 1 or 0 means the last holder, so everything
    // goes.
    if (r->count > 1) {
        --r->count;
        return;
    }
    free_d_string(r->original);
    free_dl_tab(r->nb_terms);
    free_d2_strings(r->terms);
    qv_free(r);
}

void clear_query_normalizer_result(query_normalizer_result *r)
{
    if (r == nullptr)
        return;
    // The holder count is left alone: the content vanishes for everyone sharing this result.
    clear_d_string(r->original);
    clear_dl_tab(r->nb_terms);
    clear_d2_strings(r->terms);
    r->nb_elements = 0;
}

int set_original_query_normalizer_result(query_normalizer_result *r, const char *text)
{
    if (r == nullptr || text == nullptr)
        return 0;
    return strcpy_d_string(r->original, text) != 0 ? 1 : 0;
}

int32_t add_element_query_normalizer_result(query_normalizer_result *r)
{
    // The row's term count is zeroed before nb_elements grows, so a failure leaves the number of
    // elements as it was.
    if (r == nullptr || set_at_dl_tab(r->nb_terms, static_cast<uint32_t>(r->nb_elements), 0) == nullptr)
        return -1;
    return r->nb_elements++;
}

int add_term_query_normalizer_result(query_normalizer_result *r, int32_t e, const char *term)
{
    if (r == nullptr || term == nullptr || e < 0 || e >= r->nb_elements)
        return 0;
    const auto row = static_cast<uint32_t>(e);
    const int32_t k = get_at_dl_tab(r->nb_terms, row);
    // The new term takes column k, the present count, and is counted only once stored: in a row of
    // 2 terms it lands in column 2 and the count becomes 3.
    if (set_at_d2_strings(r->terms, row, static_cast<uint32_t>(k), term) == 0)
        return 0;
    return set_at_dl_tab(r->nb_terms, row, k + 1) != nullptr ? 1 : 0;
}

const char *get_original_query_normalizer_result(const query_normalizer_result *r)
{
    return r == nullptr ? "" : get_buff_d_string(r->original);
}

int32_t get_nb_elements_query_normalizer_result(const query_normalizer_result *r)
{
    return r == nullptr ? 0 : r->nb_elements;
}

int32_t get_element_nb_terms_query_normalizer_result(const query_normalizer_result *r, int32_t e)
{
    if (r == nullptr || e < 0 || e >= r->nb_elements)
        return 0;
    return get_at_dl_tab(r->nb_terms, static_cast<uint32_t>(e));
}

const char *get_element_term_query_normalizer_result(const query_normalizer_result *r, int32_t e, int32_t k)
{
    // A null r or a bad e yields a count of 0, so this test also guards the access to r->terms.
    if (k < 0 || k >= get_element_nb_terms_query_normalizer_result(r, e))
        return nullptr;
    return get_at_d2_strings(r->terms, static_cast<uint32_t>(e), static_cast<uint32_t>(k));
}
