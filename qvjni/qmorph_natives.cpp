// com.corvane.qmorph.Qmorph: the static natives that convert between the syntaxes, walk the
// terms of a BSEARCH tree for a Java visitor, and edit a whole tree.
#include <jni.h>

#include "jni_support.h"
#include "native_objects.h"
#include "qvix/qlang/parsed_bsearch.h"
#include "qvix/qlang/parsed_mipoquery.h"
#include "qvix/qlang/parsed_squery.h"
#include "qvix/qlang/query_syntax_conversion.h"

namespace {

// A converted tree in a new ParsedBsearch; null after an exception. The tree goes back to
// the pool when no wrapper can be made.
template <class Convert> jobject convert_to_bsearch(JNIEnv *env, jobject pool_object, const char *failure,
                                                    Convert convert)
{
    // Found before the conversion runs, so a missing class costs no nodes from the pool.
    jni_wrapper_class wrapper;
    if (!find_jni_wrapper_class(env, PARSED_BSEARCH_CLASS, PARSED_BSEARCH_FIELD, wrapper))
        return nullptr;
    jobject result = nullptr;
    // When the pool object gives no native pool the block is skipped, but control still reaches
    // the free of the wrapper class below.
    if (auto *pool = get_native<parsed_bsearch_engine>(env, pool_object, PARSED_BSEARCH_ENGINE_FIELD)) {
        // The pool is passed to convert as an argument, so the callers' lambdas need to capture
        // only their source query.
        parsed_bsearch *root = run_jni_native(env, static_cast<parsed_bsearch *>(nullptr), [&] { return convert(pool); });
        // failure is the text for a conversion that gives no root. Each caller picks its own:
        // running out of memory for a squery, a failed conversion for a mipoquery.
        result = wrap_made_jni_native(env, wrapper, root, failure, [&](parsed_bsearch *tree) {
            release_parsed_bsearch_recursively_parsed_bsearch_engine(pool, tree);
        });
    }
    free_jni_wrapper_class(env, wrapper);
    return result;
}

// What the term walk hands the visitor: the wrapper class, the method, and whether to go on.
struct term_visit {
    // The library's callback gets only a node and one user pointer, so all that a visit needs from
    // the JVM travels in this struct.
    JNIEnv *env;
    jobject visitor;
    jmethodID method;
    // Looked up once before the walk and used again for each term, which spares a class and field
    // lookup per node.
    jni_wrapper_class wrapper;
    // False at the start and renewed after each term that is handled. It covers a wrapper that
    // could not be made as well as a visitor that threw.
    bool stopped;
};

// Has the plain function form that the library walk calls. user must point to the term_visit of
// the running walk, which lives on the stack of traverseTermsInParsedBsearch.
void visit_term(parsed_bsearch *node, void *user)
{
    auto *visit = static_cast<term_visit *>(user);
    if (visit->stopped)
        return;   // the library walk has no way out: the remaining terms are passed over
    JNIEnv *env = visit->env;
    // The wrapper refers to a node that is still part of the tree being walked, so nothing is
    // released to a pool here.
    jobject term = wrap_jni_native(env, visit->wrapper, node);
    if (term != nullptr) {
        env->CallVoidMethod(visit->visitor, visit->method, term);
        // Local references otherwise last until the native returns to Java: a tree of 10000 terms
        // would hold 10000 of them at once. JNI permits this call even while the visitor's
        // exception is pending.
        env->DeleteLocalRef(term);
    }
    // A visitor that threw stops the walk: its exception is what the caller sees, and no
    // further Java call may be made while it is pending.
    visit->stopped = env->ExceptionCheck();
}

}   // namespace

extern "C" {

JNIEXPORT jobject JNICALL Java_com_corvane_qmorph_Qmorph_convertSqueryToBsearch(JNIEnv *env, jclass, jobject list,
                                                                               jobject pool)
{
    // The source is checked before the pool is looked at, so a bad list and a bad pool together
    // are reported as a bad list.
    auto *squery = get_native<parsed_squery>(env, list, PARSED_SQUERY_FIELD);
    if (squery == nullptr)
        return nullptr;
    // The lambda may capture squery by reference because convert_to_bsearch runs it before
    // returning and does not keep it.
    return convert_to_bsearch(env, pool, QMORPH_NO_MEMORY,
                              [&](parsed_bsearch_engine *nodes) { return convert_squery_to_bsearch(squery, nodes); });
}

JNIEXPORT jobject JNICALL Java_com_corvane_qmorph_Qmorph_convertMipoqueryToBsearch(JNIEnv *env, jclass, jobject node,
                                                                                  jobject pool)
{
    auto *mipoquery = get_native<parsed_mipoquery>(env, node, PARSED_MIPOQUERY_FIELD);
    if (mipoquery == nullptr)
        return nullptr;
    return convert_to_bsearch(env, pool, "Cannot convert mipoquery to bsearch.", [&](parsed_bsearch_engine *nodes) {
        return convert_mipoquery_to_bsearch(mipoquery, nodes);
    });
}

JNIEXPORT void JNICALL Java_com_corvane_qmorph_Qmorph_convertMipoqueryToSquery(JNIEnv *env, jclass, jobject node,
                                                                              jobject list)
{
    // The list is looked up only once the source node is known to be there; a null squery
    // therefore means that one of the two failed.
    auto *mipoquery = get_native<parsed_mipoquery>(env, node, PARSED_MIPOQUERY_FIELD);
    auto *squery = mipoquery != nullptr ? get_native<parsed_squery>(env, list, PARSED_SQUERY_FIELD) : nullptr;
    if (squery == nullptr)
        return;
    // Fills the caller's list instead of returning an object, so failure can show only as an
    // exception. A result other than 1 throws the general message unless a more exact exception is
    // already pending.
    if (run_jni_native(env, 0, [&] { return convert_mipoquery_to_squery(mipoquery, squery); }) != 1 &&
        !env->ExceptionCheck())
        throw_qmorph_exception(env, "Cannot convert mipoquery to squery.");
}

JNIEXPORT void JNICALL Java_com_corvane_qmorph_Qmorph_traverseTermsInParsedBsearch(JNIEnv *env, jclass, jobject root,
                                                                                  jobject visitor)
{
    auto *tree = get_native<parsed_bsearch>(env, root, PARSED_BSEARCH_FIELD);
    if (tree == nullptr)
        return;
    // The visitor is a plain Java object with no native pointer behind it, so get_native cannot
    // vet it as it does the root. It must be checked before its method is looked up.
    if (visitor == nullptr) {
        throw_qmorph_exception(env, QMORPH_NULL_OBJECT);
        return;
    }
    // Filled by position, so the order must follow the struct: env, visitor, no method yet, an
    // empty wrapper, not stopped.
    term_visit visit{env, visitor, nullptr, {}, false};
    // The class is taken from the root object itself, not looked up by name as in
    // convert_to_bsearch.
    if (!find_jni_wrapper_class_of(env, root, PARSED_BSEARCH_FIELD, visit.wrapper))
        return;
    // The signature asks for a method that takes one ParsedBsearch and returns nothing. A visitor
    // without it gives a null id: the walk is skipped, yet the wrapper class is still freed.
    visit.method = qv_get_method_id_jobject(env, visitor, "traverseTerm", "(Lcom/corvane/qmorph/ParsedBsearch;)V");
    if (visit.method != nullptr)
        traverse_terms_parsed_bsearch(tree, visit_term, &visit);
    free_jni_wrapper_class(env, visit.wrapper);
}

JNIEXPORT void JNICALL Java_com_corvane_qmorph_Qmorph_setFieldForAllTermsInParsedBsearch(JNIEnv *env, jclass,
                                                                                        jobject root, jstring field)
{
    auto *tree = get_native<parsed_bsearch>(env, root, PARSED_BSEARCH_FIELD);
    if (tree == nullptr)
        return;
    // The copy of the field name must stay alive through the whole edit, since each term is given
    // it from the same pointer. If the text cannot be had, the tree is left untouched.
    jni_utf_chars text(env, field);
    if (text.get() != nullptr)
        run_jni_native(env, [&] { set_field_for_all_terms_in_parsed_bsearch(tree, text.get()); });
}

JNIEXPORT void JNICALL Java_com_corvane_qmorph_Qmorph_addAlternativeToParsedBsearch(JNIEnv *env, jclass,
                                                                                   jobject target,
                                                                                   jobject alternative, jobject pool)
{
    // Target, alternative and pool are fetched in a chain, so nodes is non-null only if all three
    // are there and the tree is not touched otherwise.
    auto *node = get_native<parsed_bsearch>(env, target, PARSED_BSEARCH_FIELD);
    auto *other = node != nullptr ? get_native<parsed_bsearch>(env, alternative, PARSED_BSEARCH_FIELD) : nullptr;
    auto *nodes = other != nullptr ? get_native<parsed_bsearch_engine>(env, pool, PARSED_BSEARCH_ENGINE_FIELD) : nullptr;
    if (nodes == nullptr)
        return;
    // Anything but 1 is reported as lack of memory, unless an exception is already pending, which
    // is then kept.
    if (run_jni_native(env, 0, [&] { return add_alternative_parsed_bsearch(node, other, nodes); }) != 1 &&
        !env->ExceptionCheck())
        throw_qmorph_exception(env, QMORPH_NO_MEMORY);
}

}   // extern "C"
