package com.corvane.qmorph;

/** Work state of the bsearch parser, for one thread at a time. */
public class BsearchParserEngine {
    static {
        com.corvane.jni.NativeLibrary.load();
    }

    private long bsearch_parser_engine;

    public BsearchParserEngine() {
    }

    public native void init();

    public native void free();
}
