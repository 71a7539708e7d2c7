package com.corvane.jni;

/**
 * Loads the native library once for every class that has natives. The system property
 * com.corvane.qmorph.library may name the library file by its absolute path; otherwise
 * qvjni_qmorph is looked for on java.library.path (libqvjni_qmorph.so, qvjni_qmorph.dll).
 */
public final class NativeLibrary {
    private static boolean loaded;

    private NativeLibrary() {
    }

    public static synchronized void load() {
        if (loaded)
            return;
        String path = System.getProperty("com.corvane.qmorph.library");
        if (path != null && !path.isEmpty())
            System.load(path);
        else
            System.loadLibrary("qvjni_qmorph");
        loaded = true;
    }
}
