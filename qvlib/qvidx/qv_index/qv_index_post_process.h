// Document norms of a built index whose kind keeps texts: each document's norm is the sum
// over its tokens' words of the squared weight, a word weighing ln(N / ft) per occurrence.
// The token streams are those stage 1 of the on-disk build stored: <prefix>.txtpos (one
// int32 per document: tokens already in its text file before it) and <prefix>.txt.<k>
// (word numbers of documents k*D to (k+1)*D - 1, D = docs_per_text_file).
#pragma once

struct qv_index;

// Sets the document table's norms (1e-15 for a document without weight) and its norms flag.
// Nothing for a kind without keep_texts. 1; 0 after raising "Unable to  open %s for
// writing\n" (P.txtpos) or "Unable to open %s for writing\n" (a text file), the documents
// before it keeping their norms and the rest 0.
int post_process_qv_index(qv_index *index, const char *prefix);
