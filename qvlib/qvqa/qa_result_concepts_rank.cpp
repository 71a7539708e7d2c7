// qa_result_concepts: the ranking of a question's concepts along the concept type tree.
#include <algorithm>
#include <new>
#include <string>

#include "qvqa/qa_result_concepts.h"
#include "qvqa/qql.h"
#include "zade/stree.h"

void qa_stree_free::operator()(stree *tree) const { rm_stree(tree, 0); }
