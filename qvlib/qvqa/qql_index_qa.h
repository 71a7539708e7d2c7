// qql_index_qa: the reply text forms' view (qql_index_view) of a loaded question-answering
// passage index: its words, its case map, the words of a document's contexts and each
// document's identifier text as its info text. The passage index keeps no document URL,
// date or URL prefix, so those read as empty (the older form's date as 0).
#pragma once

#include "qvqa/qql.h"

struct index_qa;

// A view reading qa, which is borrowed: it must outlive the view and stay unchanged. Safe to
// use from several threads over one shared index. A null qa gives a view that reads nothing.
qql_index_view index_qa_to_qql_index_view(const index_qa *qa);
