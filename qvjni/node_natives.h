// node_natives: the natives that the BSEARCH and mipoquery trees share in form (pool hand-out
// and release, clone, children, text form), written once over a traits record naming the
// types, fields and library functions of one syntax.
#pragma once

#include <jni.h>

#include <string>

#include "native_objects.h"

// Traits: pool_t, node_t; pool_field, node_field, node_class; get, release,
// release_recursively, clone, add_child, count, child, to_string (the library's functions).
template <class Traits> typename Traits::pool_t *node_pool_of(JNIEnv *env, jobject object)
{
    return get_native<typename Traits::pool_t>(env, object, Traits::pool_field);
}

template <class Traits> typename Traits::node_t *node_of(JNIEnv *env, jobject object)
{
    return get_native<typename Traits::node_t>(env, object, Traits::node_field);
}

// getParsed...(): a node from the pool in a new wrapper.
template <class Traits> jobject get_node_native(JNIEnv *env, jobject self)
{
    jni_wrapper_class wrapper;
    if (!find_jni_wrapper_class(env, Traits::node_class, Traits::node_field, wrapper))
        return nullptr;
    jobject result = nullptr;
    if (auto *pool = node_pool_of<Traits>(env, self))
        result = wrap_made_jni_native(env, wrapper, Traits::get(pool), QMORPH_NO_MEMORY,
                                      [&](typename Traits::node_t *node) { Traits::release(pool, node); });
    free_jni_wrapper_class(env, wrapper);
    return result;
}

// release...(node): the node (and its descendants) back to the pool. The wrapper handed in is
// zeroed: other wrappers of the node cannot be found, but this one at least reads as released.
template <class Traits> void release_node_native(JNIEnv *env, jobject self, jobject node, bool recursive)
{
    auto *pool = node_pool_of<Traits>(env, self);
    auto *native = pool != nullptr ? node_of<Traits>(env, node) : nullptr;
    if (native == nullptr || !set_native_jni_object(env, node, Traits::node_field, nullptr))
        return;
    if (recursive)
        Traits::release_recursively(pool, native);
    else
        Traits::release(pool, native);
}

// clone(deep, pool): a copy from the pool in a new object of the receiver's class.
template <class Traits> jobject clone_node_native(JNIEnv *env, jobject self, jboolean deep, jobject pool_object)
{
    using node_t = typename Traits::node_t;
    jni_wrapper_class wrapper;
    if (!find_jni_wrapper_class_of(env, self, Traits::node_field, wrapper))
        return nullptr;
    jobject result = nullptr;
    node_t *node = node_of<Traits>(env, self);
    auto *pool = node != nullptr ? node_pool_of<Traits>(env, pool_object) : nullptr;
    if (pool != nullptr) {
        node_t *copy = run_jni_native(env, static_cast<node_t *>(nullptr),
                                      [&] { return Traits::clone(node, deep ? 1 : 0, pool); });
        result = wrap_made_jni_native(env, wrapper, copy, QMORPH_NO_MEMORY, [&](node_t *made) {
            // A shallow copy's children are the original's: only the copy itself goes back.
            if (deep)
                Traits::release_recursively(pool, made);
            else
                Traits::release(pool, made);
        });
    }
    free_jni_wrapper_class(env, wrapper);
    return result;
}

template <class Traits> void add_child_native(JNIEnv *env, jobject self, jobject child)
{
    auto *node = node_of<Traits>(env, self);
    auto *native_child = node != nullptr ? node_of<Traits>(env, child) : nullptr;
    if (native_child != nullptr)
        run_jni_native(env, [&] { Traits::add_child(node, native_child); });
}

template <class Traits> jint count_children_native(JNIEnv *env, jobject self)
{
    auto *node = node_of<Traits>(env, self);
    return node != nullptr ? static_cast<jint>(Traits::count(node)) : 0;
}

// getChild(index): a new object of the receiver's class for the child.
template <class Traits> jobject get_child_native(JNIEnv *env, jobject self, jint index)
{
    auto *node = node_of<Traits>(env, self);
    if (node == nullptr || !check_jni_index(env, index, Traits::count(node)))
        return nullptr;
    jni_wrapper_class wrapper;
    if (!find_jni_wrapper_class_of(env, self, Traits::node_field, wrapper))
        return nullptr;
    jobject result = wrap_jni_native(env, wrapper, Traits::child(node, static_cast<uint32_t>(index)));
    free_jni_wrapper_class(env, wrapper);
    return result;
}

// toString(): the text the library writes for an object (node or list) read through field.
template <class T, class Write> jstring to_string_native(JNIEnv *env, jobject self, const char *field, Write write)
{
    T *native = get_native<T>(env, self, field);
    if (native == nullptr)
        return nullptr;
    return run_jni_native(env, static_cast<jstring>(nullptr), [&] {
        std::string text;
        write(native, text);
        return env->NewStringUTF(text.c_str());
    });
}

// A setter taking one string argument: set(native, chars) once the string is known not null.
template <class T, class Set> void set_text_native(JNIEnv *env, T *native, jstring value, Set set)
{
    if (native == nullptr)
        return;
    jni_utf_chars text(env, value);
    if (text.get() != nullptr)
        run_jni_native(env, [&] { set(native, text.get()); });
}
