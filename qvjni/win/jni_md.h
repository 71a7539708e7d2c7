// The machine-dependent part of jni.h for 64-bit Windows, which the JDK of a Linux machine
// does not carry: jni.h includes "jni_md.h", and this folder comes first on the include path
// of the Windows build. Exported functions are dllexport; JNICALL is the Windows JNI calling
// convention (the one x64 convention, so it changes nothing there, but keeps the form of the
// Windows JDK's header). jint is int rather than the Windows JDK's long: both are 32 bits
// on Win64, and the natives' sources compile the same way as on Linux.
#ifndef _JAVASOFT_JNI_MD_H_
#define _JAVASOFT_JNI_MD_H_

#define JNIEXPORT __declspec(dllexport)
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

typedef int jint;
typedef long long jlong;
typedef signed char jbyte;

#endif
