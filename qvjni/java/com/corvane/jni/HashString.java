package com.corvane.jni;

/** A native text-to-text hash table; free it with free_hash_string when done. */
public class HashString {
    static {
        NativeLibrary.load();
    }

    private long instance_id;

    public HashString() {
    }

    public native void init_hash_string();

    public native void free_hash_string();

    /** Stores value under key (null stands for the empty text); throws when not initialised. */
    public native void add_elt(String key, String value);
}
