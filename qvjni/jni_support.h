// jni_support: what every native of the JNI library uses to cross the boundary: Java strings
// and byte arrays to and from the library's strings, class, method and field lookup, the
// native address a Java object keeps in a long field, exceptions thrown into Java, and the
// error catcher a native host may install. C names, so that a native host on Windows finds
// them in the DLL as they are written here.
#pragma once

#include <jni.h>

#include <cstdarg>
#include <cstdint>

struct d_string;
struct d_ustring;

// The long field of the objects these helpers read and write.
constexpr char QV_JNI_POINTER_FIELD[] = "instance_id";

extern "C" {

// Conversions. A null Java string reads as the empty text; UTF chars are always released.
// The new strings are the caller's (null only when memory ran out).
JNIEXPORT d_string *qv_jni_str_to_d_string(JNIEnv *env, jstring text);                 // capacity 100
JNIEXPORT d_string *qv_jni_byte_array_to_d_string(JNIEnv *env, jbyteArray bytes);       // every byte, NULs too
JNIEXPORT jstring qv_d_string_to_jni_str(JNIEnv *env, const d_string *text);
JNIEXPORT d_ustring *qv_jni_str_to_d_ustring(JNIEnv *env, jstring text);               // UCS-2, capacity 100
JNIEXPORT jstring qv_unichar_to_jni_str(JNIEnv *env, const uint16_t *units);            // zero-terminated
JNIEXPORT jstring qv_d_ustring_to_jni_str(JNIEnv *env, const d_ustring *text);

// Lookups on the object's class; null (with Java's error pending) when absent or for a null object.
JNIEXPORT jclass qv_get_jclass_jobject(JNIEnv *env, jobject object);
JNIEXPORT jmethodID qv_get_method_id_jobject(JNIEnv *env, jobject object, const char *name, const char *signature);
JNIEXPORT jfieldID qv_get_field_id_jobject(JNIEnv *env, jobject object, const char *name, const char *signature);

// The native address in the object's "instance_id" field. A null object stores nothing and
// reads as 0, as does an object without the field (its lookup error left pending).
JNIEXPORT void qv_insert_pointer_into_jobject(JNIEnv *env, void *pointer, jobject object);
JNIEXPORT void *qv_get_pointer_from_jobject(JNIEnv *env, jobject object);

// Throws a new exception of the class (java/lang/Exception when null) with the formatted
// text, in place of any exception already pending. A class that cannot be found leaves its
// lookup error pending instead. The native returns normally afterwards.
JNIEXPORT void qv_throw_exception(JNIEnv *env, const char *class_name, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
JNIEXPORT void qv_throw_exception_va(JNIEnv *env, const char *class_name, const char *format, va_list args)
    __attribute__((format(printf, 3, 0)));

// The system's encoding id of the name; 0 for a null string or when its chars cannot be had.
JNIEXPORT int32_t qv_jni_str_to_id_qv_encoding(JNIEnv *env, jstring name);
// The formatted text as an error diagnostic, unchanged (no line end added).
JNIEXPORT void qv_jni_debug_message(JNIEnv *env, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The error handler a native host installs: reports "Caught error: %d (%s)\n" and returns, so
// that the raising function fails instead of the process ending.
void qv_jni_catch_exception(uint32_t code, const char *text);
// Runs the common options over a vector that changes no setting, then installs the catcher
// as the process-wide error handler. 0.
JNIEXPORT int qv_jni_set_pcatch();

}   // extern "C"
